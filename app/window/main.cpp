// Entry point; the whole run lives in app_main so that tests can reach it.
#include "window.h"

int main(int argc, char **argv) {
    return app_main(argc, argv);
}
