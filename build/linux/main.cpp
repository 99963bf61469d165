#include "v/v_Log.h"
#include "v/v_Version.h"

int main(int, char**) {
    Poco::Logger& log = v::GetFrameworkLogger();
    V_LOG_NOTICE(log, "Moniquor " + v::Version::Parse(MQ_VERSION_STRING).ToString());
    return 0;
}
