#!/usr/bin/env python3
"""Makes a simulator that build.sh built into DIR keep time as the controller
does, and builds it again: python3 grbl_sim_host_patches.py DIR

The simulator runs GRBL's main loop on one thread and its "interrupts"
(stepper, serial) on another, which follows the wall clock. What the
controller's hardware gives GRBL does not all hold on a host:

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

- A hardware clock the host can afford. The simulator steps the
  controller's clock one cycle at a time (16 million a second), each turn
  looking at every timer; on a free core of this kind of host that runs at
  about half the wall clock, on two busy cores at a tenth or less, so the
  machine's motion and braking stretch past every bound a station keeps for
  a real machine. Between the cycles where a timer matches, overflows or has
  an interrupt pending and the serial line's next byte, nothing but the
  counters advances: the clock now jumps over those cycles, advancing the
  counters by what they would have counted, and runs the cycle that acts as
  before. Its serial line asked the host for a byte with five system calls
  at every byte's cycle (four million calls a simulated second); it now
  takes what the pipe holds in one read, and while the pipe is empty asks
  once in four byte cycles (16 us of the controller's time, a fifth of a
  byte's time at 115200 baud).

- Ordered serial rings. GRBL hands bytes between its main loop and its
  serial interrupts through two ring buffers, publishing a byte by moving
  the ring's head after storing it. On the controller one processor runs
  both and the order holds; on the host two threads do, the compiler may
  store the head first, and the simulator's transmit loop sends whatever
  the interrupt's enable bit says, also from a ring its own thread already
  emptied. A byte then went out before GRBL had stored it: status reports
  with one character from an older message ("MPon:", "Pn:P|YZRHS", a
  state the station does not know), 28 in 5,302 lines of a streaming run.
  Heads and tails are now stored with release and read with acquire order,
  and the transmit loop sends only what the ring holds.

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


ORDERED_SERIAL_RINGS = [
    ("  serial_tx_buffer[serial_tx_buffer_head] = data;\n"
     "  serial_tx_buffer_head = next_head;\n",
     "  serial_tx_buffer[serial_tx_buffer_head] = data;\n"
     "  __atomic_store_n(&serial_tx_buffer_head, next_head, __ATOMIC_RELEASE);\n"),
    ("  if (serial_rx_buffer_head == tail) {\n",
     "  if (__atomic_load_n(&serial_rx_buffer_head, __ATOMIC_ACQUIRE) == tail) {\n"),
    ("    serial_rx_buffer_tail = tail;\n\n    return data;\n",
     "    __atomic_store_n(&serial_rx_buffer_tail, tail, __ATOMIC_RELEASE);\n\n    return data;\n"),
    ("          serial_rx_buffer[serial_rx_buffer_head] = data;\n"
     "          serial_rx_buffer_head = next_head;\n",
     "          serial_rx_buffer[serial_rx_buffer_head] = data;\n"
     "          __atomic_store_n(&serial_rx_buffer_head, next_head, __ATOMIC_RELEASE);\n"),
]

ORDERED_SERIAL_SENDING = [(
    "void simulate_write_interrupt(){\n"
    "  while (UCSR0B & (1<<UDRIE0)){\n",
    "/* Host simulator: only what GRBL's transmit ring holds (grbl_sim_host_patches.py). */\n"
    "extern uint8_t serial_tx_buffer_head;\n"
    "extern volatile uint8_t serial_tx_buffer_tail;\n"
    "void simulate_write_interrupt(){\n"
    "  while (serial_tx_buffer_tail != __atomic_load_n(&serial_tx_buffer_head, __ATOMIC_ACQUIRE)){\n",
)]

EVENT_CLOCK_TIMERS = [(
    "void timer_interrupts() {\n",
    "/* Host simulator: the cycles up to the next one where a timer acts pass\n"
    "   with nothing but the counters advancing (grbl_sim_host_patches.py). */\n"
    "static uint32_t sim_timer_ticks_to_target(uint16_t count, uint16_t target, uint16_t mask) {\n"
    "  uint32_t d = (uint16_t)(target - count) & mask;\n"
    "  return d ? d : (uint32_t)mask + 1;\n"
    "}\n"
    "uint32_t sim_skip_quiet_ticks(uint32_t most) {\n"
    "  uint16_t prescaler = io.prescaler;\n"
    "  uint64_t quiet = most;\n"
    "  int i;\n"
    "  for (i = 0; i < SIM_N_TIMERS && quiet > 0; i++) {\n"
    "    int16_t increment = sim_scaling[io.tccrb[i] & 7];\n"
    "    if (!increment) continue;\n"
    "    uint16_t bitmask = timer_bitdepth[i];\n"
    "    uint8_t flags = io.tifr[i];\n"
    "    uint32_t ticks;\n"
    "    if ((flags & (1<<SIM_ROLL)) || ((flags & (1<<SIM_OCA)) && compa_vect[i])\n"
    "        || ((flags & (1<<SIM_OCB)) && compb_vect[i]) || ((flags & (1<<SIM_TOV)) && ovf_vect[i])) {\n"
    "      ticks = 1;\n"
    "    } else {\n"
    "      uint16_t count = io.tcnt[i] & bitmask;\n"
    "      enum sim_wgm_mode mode;\n"
    "      if (i==0 || i==2) mode = sim_wgm_3[((io.tccrb[i]&0x08)>>1) | (io.tccra[i]&3)];\n"
    "      else mode = sim_wgm_4[((io.tccrb[i]&0x18)>>1) | (io.tccra[i]&3)];\n"
    "      ticks = (uint32_t)bitmask + 2;\n"
    "      if (mode == wgm_NORMAL) ticks = sim_timer_ticks_to_target(count, 0, bitmask);\n"
    "      if (mode == wgm_CTC || (io.timsk[i]&(1<<SIM_OCA))) {\n"
    "        uint32_t t = sim_timer_ticks_to_target(count, io.ocra[i] & bitmask, bitmask);\n"
    "        if (t < ticks) ticks = t;\n"
    "      }\n"
    "      if (io.timsk[i]&(1<<SIM_OCB)) {\n"
    "        uint32_t t = sim_timer_ticks_to_target(count, io.ocrb[i] & bitmask, bitmask);\n"
    "        if (t < ticks) ticks = t;\n"
    "      }\n"
    "      if (io.timsk[i]&(1<<SIM_OCC)) {\n"
    "        uint32_t t = sim_timer_ticks_to_target(count, io.ocrc[i] & bitmask, bitmask);\n"
    "        if (t < ticks) ticks = t;\n"
    "      }\n"
    "    }\n"
    "    /* The cycle of the timer's next count, then one per count after it. */\n"
    "    uint64_t first = increment - (prescaler & (increment-1));\n"
    "    uint64_t acting = first + (uint64_t)(ticks-1)*increment;\n"
    "    if (acting - 1 < quiet) quiet = acting - 1;\n"
    "  }\n"
    "  if (quiet == 0) return 0;\n"
    "  for (i = 0; i < SIM_N_TIMERS; i++) {\n"
    "    int16_t increment = sim_scaling[io.tccrb[i] & 7];\n"
    "    if (!increment) continue;\n"
    "    uint32_t counts = ((prescaler & (increment-1)) + quiet) / increment;\n"
    "    io.tcnt[i] = (io.tcnt[i] + counts) & timer_bitdepth[i];\n"
    "  }\n"
    "  io.prescaler = prescaler + quiet;\n"
    "  return quiet;\n"
    "}\n"
    "\n"
    "void timer_interrupts() {\n",
)]

EVENT_CLOCK_SERIAL = [(
    "uint8_t platform_poll_stdin() {\n"
    "  uint8_t char_in=0;\n"
    "  enable_kbhit(1);\n"
    "  if ( kbhit()) {\n"
    "\t char_in = getchar();\n"
    "  }\n"
    "  enable_kbhit(0);\n"
    "  return char_in;\n"
    "}\n",
    "/* Host simulator: the pipe read in one call, an empty one asked once in\n"
    "   four byte cycles (grbl_sim_host_patches.py). 0xFF at the end of input. */\n"
    "uint8_t platform_poll_stdin() {\n"
    "  static uint8_t held[512];\n"
    "  static int count = 0, next = 0;\n"
    "  static unsigned empty_polls = 0;\n"
    "  static int at_end = 0;\n"
    "  if (next < count) return held[next++];\n"
    "  if (at_end) return 0xFF;\n"
    "  if (empty_polls++ % 4) return 0;\n"
    "  struct timeval tv={0};\n"
    "  fd_set rdfs;\n"
    "  FD_ZERO(&rdfs);\n"
    "  FD_SET(STDIN_FILENO, &rdfs);\n"
    "  if (select(STDIN_FILENO+1, &rdfs, NULL, NULL, &tv) <= 0) return 0;\n"
    "  ssize_t got = read(STDIN_FILENO, held, sizeof held);\n"
    "  if (got <= 0) { at_end = 1; return 0xFF; }\n"
    "  empty_polls = 0;\n"
    "  count = (int)got;\n"
    "  next = 0;\n"
    "  return held[next++];\n"
    "}\n",
)]

EVENT_CLOCK_HEADER = [(
    "void timer_interrupts();\n",
    "void timer_interrupts();\n"
    "uint32_t sim_skip_quiet_ticks(uint32_t most);\n",
)]

EVENT_CLOCK_LOOP = [(
    "   while (sim.masterclock < simulated_ticks){\n"
    "\n"
    "    //only read serial port as fast as the baud rate allows\n",
    "   while (sim.masterclock < simulated_ticks){\n"
    "\n"
    "    /* Host simulator: over the cycles where nothing acts (grbl_sim_host_patches.py). */\n"
    "    if (sim.masterclock < next_byte_tick) {\n"
    "      uint64_t most = next_byte_tick - sim.masterclock;\n"
    "      if (simulated_ticks - sim.masterclock - 1 < most) most = simulated_ticks - sim.masterclock - 1;\n"
    "      if (most > 0xFFFFFFFFu) most = 0xFFFFFFFFu;\n"
    "      sim.masterclock += sim_skip_quiet_ticks((uint32_t)most);\n"
    "    }\n"
    "\n"
    "    //only read serial port as fast as the baud rate allows\n",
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
    patch(os.path.join(grbl, "serial.c"), ORDERED_SERIAL_RINGS)
    sim = os.path.join(grbl, "grbl-sim")
    patch(os.path.join(sim, "avr", "interrupt.c"), EVENT_CLOCK_TIMERS)
    patch(os.path.join(sim, "avr", "interrupt.h"), EVENT_CLOCK_HEADER)
    patch(os.path.join(sim, "simulator.c"), EVENT_CLOCK_LOOP)
    patch(os.path.join(sim, "platform_LINUX.c"), EVENT_CLOCK_SERIAL)
    patch(os.path.join(sim, "serial.c"), ORDERED_SERIAL_SENDING)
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
