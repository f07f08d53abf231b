#include "App/UI/QuorvantaApp.h"

int main(int argc, char **argv)
{
    return QuorvantaApp::main(argc, argv);
}
