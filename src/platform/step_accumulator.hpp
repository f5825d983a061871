// Turns real elapsed time into whole simulation steps of a fixed length, so a round plays the
// same at any display rate: time left over waits for the next displayed frame and says how far
// the drawn picture stands between the last two steps.
#pragma once

class StepAccumulator {
 public:
  // `step` seconds per simulation step; one displayed frame counts at most `maxFrame` seconds,
  // so a stall (a breakpoint, a slow disk) runs a bounded number of steps instead of a burst.
  explicit StepAccumulator(double step = 1.0 / 60.0, double maxFrame = 0.1);

  // Adds one displayed frame's real elapsed seconds; returns how many steps are now due.
  int add(double elapsed);
  // Runs one step ahead of the clock (a fresh scene needs one before it is drawn); the time is
  // paid back by the next frames, so the game keeps real time on average.
  void borrow();
  // Where the picture stands between the last two steps: 0 at the one before, 1 at the last.
  double alpha() const;
  double step() const { return step_; }
  double pending() const { return pending_; }

 private:
  double step_;
  double maxFrame_;
  double pending_ = 0.0;  // seconds not yet stepped; negative while a borrowed step is repaid
};
