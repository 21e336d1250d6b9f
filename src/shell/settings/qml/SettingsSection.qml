// The settings card: language, help and feedback, legal texts and licences.
// A page places it in its layout; compact draws the rows denser.
import QtQuick
import QtQuick.Controls
import VindrelStyle
import Vindrel.Shell.Kit
import Vindrel.Shell.Settings

Frame {
    id: section
    property SettingsServices services
    property bool compact: false
    padding: 8

    SettingsModel {
        id: settings
        services: section.services
    }

    component Divider: Rectangle {
        width: parent.width
        height: 1
        color: Theme.cardOutline
    }
    component Heading: Label {
        leftPadding: 16
        topPadding: 14
        bottomPadding: 6
        font.pixelSize: 13
        font.bold: true
        color: Theme.filledButton
    }

    Column {
        width: parent.width

        SettingsRow {
            objectName: "languageRow"
            width: parent.width
            compact: section.compact
            focus: true
            icon: "language"
            title: Tr.t("Idioma")
            subtitle: settings.languageLabel
            onActivated: settings.pickAppLanguage()
        }
        Divider {}
        Heading { text: Tr.t("Ayuda y opinión") }
        SettingsRow {
            objectName: "supportRow"
            width: parent.width
            compact: section.compact
            icon: "support"
            title: Tr.t("Contactar con soporte")
            subtitle: Tr.t("Cuéntanos si necesitas ayuda")
            onActivated: settings.openSupportScreen("support")
        }
        Divider {}
        SettingsRow {
            objectName: "feedbackRow"
            width: parent.width
            compact: section.compact
            icon: "review"
            title: Tr.t("Valorar la app")
            subtitle: Tr.t("Envía una valoración o sugerencia")
            onActivated: settings.openSupportScreen("feedback")
        }
        Divider {}
        Heading { text: Tr.t("Información legal") }
        SettingsRow {
            objectName: "privacyRow"
            width: parent.width
            compact: section.compact
            icon: "privacy"
            title: Tr.t("Política de privacidad")
            subtitle: Tr.t("Datos, seguridad y tus derechos")
            onActivated: settings.openLegalDocument("privacy")
        }
        Divider {}
        SettingsRow {
            objectName: "termsRow"
            width: parent.width
            compact: section.compact
            icon: "gavel"
            title: Tr.t("Términos y condiciones")
            subtitle: Tr.t("Uso, suscripción y desistimiento")
            onActivated: settings.openLegalDocument("terms")
        }
        Divider {}
        SettingsRow {
            objectName: "licencesRow"
            width: parent.width
            compact: section.compact
            icon: "code"
            title: Tr.t("Licencias de código abierto")
            subtitle: Tr.t("Componentes de terceros que usa la app")
            onActivated: settings.showLicences()
        }
    }
}
