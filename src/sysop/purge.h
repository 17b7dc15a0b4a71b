// PURGE: old items taken out, with their texts and counts.
#pragma once

namespace vandara {

void PURGE();  // deletes the items whose Remove After date has come

}  // namespace vandara
