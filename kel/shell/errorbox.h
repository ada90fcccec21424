// The error box: the table's text for a code, in a modal box titled "KEL ".
#pragma once

class QWidget;

namespace kel::ui {

// Shows "ERROR: " and the code's message; does nothing for 0.
void ShowError(int code, QWidget* parent = nullptr);

}  // namespace kel::ui
