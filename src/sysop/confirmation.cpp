// A wait on one line: forms move on with the cursor keys, a confirmation must not.
#include "sysop/confirmation.h"

#include <algorithm>

#include "forms/beep.h"
#include "forms/direct_output.h"
#include "forms/keyboard.h"

namespace vandara::sysop {

int waitForConfirmation(rt::Form& form, int field, rt::Color normal, std::initializer_list<int> leaving) {
    form.setFieldColor(field, form.shape().selectedColor);
    rt::hideCursor();
    for (;;) {
        const int key = rt::waitKey();
        if (key == rt::key::Enter || std::find(leaving.begin(), leaving.end(), key) != leaving.end()) {
            form.setFieldColor(field, normal);
            return key;
        }
        rt::beep();
    }
}

}  // namespace vandara::sysop
