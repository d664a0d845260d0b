#include "schhostcommands.h"

int main(int argc, char **argv)
{
    return perechen::cli::run(schHostProgram(), argc, argv);
}
