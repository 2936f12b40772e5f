#include "results/results_cli.h"

int main(int argc, char** argv) {
  return RunResults(argc, argv);
}
