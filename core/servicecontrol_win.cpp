#include "servicecontrol.h"

#include <QDebug>

#include <windows.h>

namespace {

// The name as its UTF-16 text.
LPCWSTR wide(const QString& text) {
    return reinterpret_cast<LPCWSTR>(text.utf16());
}

} // namespace

bool startService(const QString& serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        const DWORD error = GetLastError();
        qDebug() << "startService: Impossible d'ouvrir le gestionnaire de services. Erreur: "
                 << unsigned(error);
        return false;
    }
    SC_HANDLE service = OpenServiceW(manager, wide(serviceName), SERVICE_START | SERVICE_QUERY_STATUS);
    if (!service) {
        const DWORD error = GetLastError();
        qDebug() << "startService: Impossible d'ouvrir le service " << serviceName
                 << ". Erreur: " << unsigned(error);
        CloseServiceHandle(manager);
        return false;
    }
    bool result = true;
    if (StartServiceW(service, 0, nullptr)) {
        qDebug() << "startService: Service " << serviceName << " démarré avec succès.";
    } else {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_ALREADY_RUNNING) {
            qDebug() << "startService: Le service " << serviceName << " est déjà en cours d'exécution.";
        } else {
            qDebug() << "startService: Impossible de démarrer le service " << serviceName
                     << ". Erreur: " << unsigned(error);
            result = false;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

bool stopService(const QString& serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS);
    if (!manager) {
        const DWORD error = GetLastError();
        qDebug() << "stopService: Impossible d'ouvrir le gestionnaire de services. Erreur: "
                 << unsigned(error);
        return false;
    }
    SC_HANDLE service = OpenServiceW(manager, wide(serviceName), SERVICE_STOP | SERVICE_QUERY_STATUS);
    if (!service) {
        const DWORD error = GetLastError();
        qDebug() << "stopService: Impossible d'ouvrir le service " << serviceName
                 << ". Erreur: " << unsigned(error);
        CloseServiceHandle(manager);
        return false;
    }
    bool result = true;
    SERVICE_STATUS status;
    if (ControlService(service, SERVICE_CONTROL_STOP, &status)) {
        qDebug() << "stopService: Service " << serviceName << " arrêté avec succès.";
    } else {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_NOT_ACTIVE) {
            qDebug() << "stopService: Le service " << serviceName << " est déjà arrêté.";
        } else {
            qDebug() << "stopService: Impossible d'arrêter le service " << serviceName
                     << ". Erreur: " << unsigned(error);
            result = false;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}

bool isServiceRunning(const QString& serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager)
        return false;
    SC_HANDLE service = OpenServiceW(manager, wide(serviceName), SERVICE_QUERY_STATUS);
    if (!service) {
        CloseServiceHandle(manager);
        return false;
    }
    SERVICE_STATUS status;
    const bool running = QueryServiceStatus(service, &status) && status.dwCurrentState == SERVICE_RUNNING;
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return running;
}

bool removeService(const QString& serviceName) {
    SC_HANDLE manager = OpenSCManagerW(nullptr, nullptr, SC_MANAGER_CONNECT);
    if (!manager) {
        const DWORD error = GetLastError();
        qDebug() << "removeService: Impossible d'ouvrir le gestionnaire de services. Erreur: "
                 << unsigned(error);
        return false;
    }
    SC_HANDLE service = OpenServiceW(manager, wide(serviceName), DELETE);
    if (!service) {
        const DWORD error = GetLastError();
        qDebug() << "removeService: Impossible d'ouvrir le service " << serviceName
                 << ". Erreur: " << unsigned(error);
        CloseServiceHandle(manager);
        return false;
    }
    bool result = true;
    if (DeleteService(service)) {
        qDebug() << "removeService: Service " << serviceName << " supprimé avec succès.";
    } else {
        const DWORD error = GetLastError();
        if (error == ERROR_SERVICE_MARKED_FOR_DELETE) {
            qDebug() << "removeService: Le service " << serviceName << " est déjà marqué pour suppression.";
        } else {
            qDebug() << "removeService: Impossible de supprimer le service " << serviceName
                     << ". Erreur: " << unsigned(error);
            result = false;
        }
    }
    CloseServiceHandle(service);
    CloseServiceHandle(manager);
    return result;
}
