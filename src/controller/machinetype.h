#pragma once

namespace machine {

// The machine kind; stored in the settings as its number. Kept below the
// machine model, so that the settings, which do not link it, can name it too.
enum MachineType : int { Gantry = 0, Lathe = 1 };

// The lathe's spindle drive; stored in the settings as its number.
enum LatheSpindleType : int { VariableFrequencyDrive = 0, StepMotor = 1 };

} // namespace machine
