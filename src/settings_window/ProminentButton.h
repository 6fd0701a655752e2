#pragma once

class QPushButton;

namespace quillo {

// The filled accent-coloured style of a form's main action; false restores the plain look.
void setProminent(QPushButton* button, bool prominent, bool large = false);

} // namespace quillo
