// Main-menu choice "Change PC-Kestrix Interface port".
#pragma once

namespace shell {

void SelectPrinterPort();

}  // namespace shell
