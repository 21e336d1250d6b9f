#pragma once
// Provider transfer's QML module (Vindrel.Transfer) and its pages.
#include "shell/session/app_links.h"

#include <QUrl>

namespace vindrel::transfer {

// Makes the module's types and files available; call before loading a page.
void registerTransferQml();

QUrl providerReceiveScreenSource();
QUrl providerSendScreenSource();

// The receive and send pages and the pairing-link parser, for the shell.
shell::TransferPages transferPages();

} // namespace vindrel::transfer
