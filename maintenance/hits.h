// Main-menu choices "View hits data" and "Clear hits data".
#pragma once

namespace maintenance {

void ViewHits();
void ClearHits();

}  // namespace maintenance
