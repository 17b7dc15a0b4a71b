// The confirmation line of the purge and recurring-event forms: only Enter goes ahead.
#pragma once

#include <initializer_list>

#include "forms/form.h"

namespace vandara::sysop {

// Waits on a form's confirmation line (a display field), shown in the form's selected colour
// meanwhile. Returns Enter or one of the `leaving` keys; every other key beeps and the wait goes on.
int waitForConfirmation(rt::Form& form, int field, rt::Color normal, std::initializer_list<int> leaving);

}  // namespace vandara::sysop
