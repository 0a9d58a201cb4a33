#pragma once

#include <QStringView>

#include <optional>

// Numbers as GRBL 1.1 keeps and prints its settings. Its reader keeps at
// most eight digits of a text and scales them into a float by hundredths and
// tenths; its printer scales the float by hundreds and tens, adds a half and
// cuts the sum to a 32-bit integer, in float arithmetic. From about 4000 up,
// a value with a fraction then shows a few thousandths off its text:
// "4926.7" prints as 4926.701, "36216.089" as 36216.084 where GRBL runs on a
// host and as 36216.088 on an 8-bit board.
namespace controller::config::grblnumber {

// The reader's scaling constants: doubles where GRBL is built for a host,
// which rounds each product to float; floats on an 8-bit board, whose
// compiler makes every double a float.
enum class Constants { Double, Float };

// The float GRBL keeps for the text; none when the text is no number, or
// more than one, as GRBL reads a setting's value.
std::optional<float> stored(QStringView text, Constants constants);

// What GRBL shows of the value written to an acceleration setting: it keeps
// accelerations in mm/min^2, 3600 times the value, and divides them back to
// show them.
float shownAcceleration(float value);

// The number GRBL prints for the value with that many places, counted in
// units of its last place (4926.701 is 4926701 with three places); none
// when the count does not fit its 32 bits.
std::optional<qint64> printedUnits(float value, int places);

} // namespace controller::config::grblnumber
