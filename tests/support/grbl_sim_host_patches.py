#!/usr/bin/env python3
"""Makes a simulator that build.sh built into DIR keep time as the controller
does, and builds it again: python3 grbl_sim_host_patches.py DIR

The simulator runs GRBL's main loop on one thread and its "interrupts"
(stepper, serial receive) on another, which follows the wall clock. Two
things the controller's hardware gives GRBL do not hold on a host:

- Atomic real-time flags. GRBL updates its real-time flag bytes by
  read-modify-write; on the controller cli() keeps the main loop's update
  whole against an interrupt, on the host nothing does. An interrupt's store
  between the main loop's load and store is lost: the stepper's cycle end (a
  hold that never completes, Hold:1 at rate 0 for good), a feed hold, a
  status query or a soft reset from the serial line. The updates are made
  atomic, which is what cli() gives them.
- A main loop that keeps the stepper fed. On the controller the main loop
  runs whenever no interrupt does, so it refills the stepper's segment
  buffer (some tens of ms of motion) in time. On a busy host the main loop's
  thread can be off the processor longer than that while the stepper's runs
  on: the buffer runs dry mid-block and GRBL ends the cycle there, Idle short
  of the move's end with blocks still planned, and a line that syncs with the
  planner (M30, M3, G4) waits for good for a cycle nobody starts. The stepper
  interrupt that finds its segment buffer empty while a motion is under way
  and planned blocks remain (a cycle, a jog, a hold or door still braking;
  not a motion's forced end, which GRBL marks itself) steps nothing on that
  tick and waits for the main loop's next segment.

Nothing else of GRBL's behaviour changes: a motion that ends, a hold that
completes, a reset.
"""

import os
import shutil
import subprocess
import sys

ATOMIC_FLAGS = [
    ("  sys_rt_exec_state |= (mask);",
     "  __atomic_fetch_or((uint8_t *)&sys_rt_exec_state, mask, __ATOMIC_SEQ_CST);"),
    ("  sys_rt_exec_state &= ~(mask);",
     "  __atomic_fetch_and((uint8_t *)&sys_rt_exec_state, (uint8_t)~(mask), __ATOMIC_SEQ_CST);"),
    ("  sys_rt_exec_motion_override |= (mask);",
     "  __atomic_fetch_or((uint8_t *)&sys_rt_exec_motion_override, mask, __ATOMIC_SEQ_CST);"),
    ("  sys_rt_exec_accessory_override |= (mask);",
     "  __atomic_fetch_or((uint8_t *)&sys_rt_exec_accessory_override, mask, __ATOMIC_SEQ_CST);"),
]

STEADY_STEPPER = [(
    "    } else {\n"
    "      // Segment buffer empty. Shutdown.\n"
    "      st_go_idle();\n",
    "    } else {\n"
    "      // Segment buffer empty. Shutdown.\n"
    "      /* Host simulator: the main loop was off the processor; wait for its\n"
    "         next segment (grbl_sim_host_patches.py). */\n"
    "      if (bit_isfalse(sys.step_control, STEP_CONTROL_END_MOTION)\n"
    "          && (sys.state & (STATE_CYCLE | STATE_HOLD | STATE_JOG | STATE_SAFETY_DOOR))\n"
    "          && (pl_block != NULL || plan_get_current_block() != NULL)) {\n"
    "        busy = false;\n"
    "        return;\n"
    "      }\n"
    "      st_go_idle();\n",
)]


def patch(path, edits):
    """Applies each (old, new) edit once; an edit already made is kept."""
    with open(path, newline="", encoding="latin-1") as f:
        text = f.read()
    eol = "\r\n" if "\r\n" in text else "\n"
    for old, new in edits:
        old, new = old.replace("\n", eol), new.replace("\n", eol)
        if new in text:
            continue
        if text.count(old) != 1:
            sys.exit("grbl_sim_host_patches.py: %r not found once in %s" % (old, path))
        text = text.replace(old, new)
    with open(path, "w", newline="", encoding="latin-1") as f:
        f.write(text)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = os.path.abspath(sys.argv[1])
    grbl = os.path.join(out, "src", "grbl", "grbl")
    patch(os.path.join(grbl, "system.c"), ATOMIC_FLAGS)
    patch(os.path.join(grbl, "stepper.c"), STEADY_STEPPER)
    sim = os.path.join(grbl, "grbl-sim")
    # The same build as build.sh's.
    with open(os.path.join(out, "build.log"), "a") as log:
        made = subprocess.run(["make", "main", "PLATFORM=LINUX", "FLAGS=-g -O3 -fcommon"],
                              cwd=sim, stdout=log, stderr=subprocess.STDOUT)
    if made.returncode != 0:
        sys.exit("grbl_sim_host_patches.py: the simulator did not build (%s)"
                 % os.path.join(out, "build.log"))
    shutil.copy2(os.path.join(sim, "grbl_sim.exe"), os.path.join(out, "grbl_sim.exe"))


if __name__ == "__main__":
    main()
