// OKAY: only y, Y, n and N answer.
#include "context/yes_or_no.h"

#include "forms/keyboard.h"

namespace vandara {

int16_t OKAY() {
    rt::flushKeys();
    for (;;) {
        const int key = rt::waitKey();
        if (key == 'y' || key == 'Y') return 1;
        if (key == 'n' || key == 'N') return 0;
    }
}

}  // namespace vandara
