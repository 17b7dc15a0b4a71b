// ADDEVENTS: the occurrences of a recurring event stored as items.
#pragma once

namespace vandara {

void ADDEVENTS();  // asks, then writes the occurrences from gilStartDate on

}  // namespace vandara
