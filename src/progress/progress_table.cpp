// Progress table.
