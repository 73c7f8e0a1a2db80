#include "environmentoverride.h"

#include <QtGlobal>

EnvironmentOverride::EnvironmentOverride(const char* name, const QByteArray& value)
    : m_name(name)
    , m_had(qEnvironmentVariableIsSet(name))
    , m_old(qgetenv(name)) {
    if (!value.isNull())
        qputenv(name, value);
}

EnvironmentOverride::~EnvironmentOverride() {
    if (m_had)
        qputenv(m_name, m_old);
    else
        qunsetenv(m_name);
}
