#include "Okb.h"

int main(int argc, char** argv) { return okb::cli::OkbMain(argc, argv); }
