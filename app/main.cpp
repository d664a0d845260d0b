#include "commands.h"

int main(int argc, char **argv)
{
    return perechen::cli::run(perechenProgram(), argc, argv);
}
