#include "app/ScrylineApp.h"

int main(int argc, char **argv)
{
    return scryline::runScrylineApp(argc, argv);
}
