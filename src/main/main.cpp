/*
 * Hands the process arguments to QuorvantaApp::main and returns its result.
 */
#include "AppUI/QuorvantaApp.h"

int main(int argc, char **argv)
{
    return QuorvantaApp::main(argc, argv);
}
