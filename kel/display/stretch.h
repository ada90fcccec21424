// The display stretch of an image window: how the picture's 8-bit values are spread over
// the screen's grey levels. It changes what the window draws, never the picture itself:
// the read-out, saved pictures and the libraries keep the raw values.
#pragma once

#include <QImage>

#include <array>
#include <cstdint>

namespace kel::ui {

enum class Stretch {
  kNone,     // the values as they are
  kMinMax,   // the smallest value present to black, the largest to white
  kPercent,  // 2 % of the pixels to black, 2 % to white (the default)
};

using ValueTable = std::array<std::uint8_t, 256>;
using Histogram = std::array<std::uint64_t, 256>;

// The table that maps each value to its displayed level; identity when the stretch is
// kNone or the histogram has a single value.
ValueTable StretchTable(const Histogram& histogram, Stretch stretch);

// The picture as displayed: an 8-bit picture gets a new colour table (entry v shows the
// colour of entry table[v]); a colour composite stretches each channel on its own.
QImage StretchedPicture(const QImage& picture, Stretch stretch);

// The stretch new windows start with: the last one chosen, kept across runs.
Stretch RememberedStretch();
void RememberStretch(Stretch stretch);

}  // namespace kel::ui
