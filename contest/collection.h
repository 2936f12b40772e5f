// Main-menu choice "Collect results".
#pragma once

void CollectResults();
