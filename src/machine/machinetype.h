#pragma once

namespace machine {

// The machine kind; stored in the settings as its number.
enum MachineType : int { Gantry = 0, Lathe = 1 };

// The lathe's spindle drive; stored in the settings as its number.
enum LatheSpindleType : int { VariableFrequencyDrive = 0, StepMotor = 1 };

} // namespace machine
