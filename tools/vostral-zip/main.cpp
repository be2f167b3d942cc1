#include "ZipTool.h"

int main(int argc, char** argv)
{
    return ZipTool::main(argc, argv);
}
