// Desktop backends.
