#include "platform/gtk/entry.hpp"

int main(int argc, char** argv) { return velquor::platform::gtk::run_entry(argc, argv); }
