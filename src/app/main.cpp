// kvterm: data terminal for MAP27 trunked and SUP conventional radios.
#include "app/Program.h"

int main(int argc, char** argv)
{
    TKvtermApplication app(argc, argv);
    return RunKvterm(app);
}
