// The root navigator's first page. It stays in place for the whole run and
// only its content switches (update required, loading, home), so routes
// pushed over it survive the switch.
import QtQuick
import Vindrel.Shell.Session
import Vindrel.Shell.Updates
import Vindrel.Shell.Root

FocusScope {
    id: host
    required property AppRootState rootState
    property bool dpadScope: true

    Loader {
        id: content
        anchors.fill: parent
        focus: true
        onLoaded: item.focus = true
        sourceComponent: {
            switch (host.rootState.topScreen) {
            case AppRootState.UpdateRequired: return updateRequired
            case AppRootState.Loading: return loading
            default: return home
            }
        }
    }

    Component {
        id: loading
        LoadingScreen {
            message: host.rootState.loadingMessage
            progress: host.rootState.loadingProgress
        }
    }
    Component {
        id: updateRequired
        UpdateRequiredScreen { info: host.rootState.updates.requiredUpdate }
    }
    Component {
        id: home
        // The catalog screens' home page when the application has one.
        Loader {
            focus: true
            Component.onCompleted: {
                if (host.rootState.homeScreenSource.toString().length > 0)
                    setSource(host.rootState.homeScreenSource,
                              {session: host.rootState.session, services: host.rootState.screenContext})
                else
                    sourceComponent = providerList
            }
        }
    }
    Component {
        id: providerList
        CatalogStatePage {
            focus: true
            providers: host.rootState.session.providers
            activeProviderId: host.rootState.session.activeProviderId
            activeProviderName: host.rootState.session.activeProviderName
            warningText: host.rootState.session.errorText
        }
    }
}
