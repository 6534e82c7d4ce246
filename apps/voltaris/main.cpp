#include "voltaris.h"

int main(int argc, char** argv) { return VoltarisMain(argc, argv); }
