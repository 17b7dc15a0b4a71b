// UPD_CAL: the item form. With gisAction kActionAdd it adds an item for gilSelDate; with
// kActionChange it changes the item in the ITM buffer, which the caller has just read (so it is the
// current record of ITEMS.DAT). It returns with gisAction kActionSaved after a save and with
// gisAction unchanged otherwise.
//
// While the form is open its item stays counted in CAL.DAT; the save writes the item, its text and
// the move of its count in one transaction, and nothing else writes, so no way out of the form
// leaves a count wrong. Before a change is written the stored record is read again under a hold
// and compared with the one the form opened: a version written by another station in the
// meantime is not overwritten, nor is one written after the hold was broken.
#pragma once

#include "control/context.h"
#include "values/fixed_string.h"

namespace vandara {

// The form's message: the mode, "CHANGED BY ANOTHER STATION" or the error of a refused write,
// centred. It stands in the middle of the form's bottom frame, where no other text is. A part of
// the context, the global a name for its field.
struct ItemFormMessage {
    static constexpr rt::ContextPart kPart = rt::ContextPart::ItemForm;
    rt::FixedString<30> gs30Message;
};

inline rt::FixedString<30>& gs30Message = rt::part<ItemFormMessage>().gs30Message;

void UPD_CAL();

}  // namespace vandara
