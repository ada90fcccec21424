// The error box: the table's text for a code, in a modal box titled "KEL ".
#pragma once

class QWidget;

namespace kel::ui {

// Shows "ERROR: " and the code's message, and on a second line what the error concerns
// when the library said so; does nothing for 0.
void ShowError(int code, QWidget* parent = nullptr);
// The last code ShowError showed since the previous call (0: none), for a run that ends
// with the code of its failure.
int TakeShownError();

}  // namespace kel::ui
