// Which SDL events become which keys: the pad's buttons a remote also has.
#include "platform/game_pad_input.h"

#include <QTest>

using namespace vindrel::platform;

// Lets a table column hold the optional, where an empty one means that the event gives no key.
Q_DECLARE_METATYPE(std::optional<GamePadKey>)

class GamePadInputTest : public QObject {
    Q_OBJECT
  private slots:
    void buttonsToKeys_data() {
        QTest::addColumn<quint32>("type");
        QTest::addColumn<int>("button");
        QTest::addColumn<std::optional<GamePadKey>>("expected");
        const quint32 down = SDL_CONTROLLERBUTTONDOWN;
        const quint32 up = SDL_CONTROLLERBUTTONUP;
        // A press and its release differ only in the event type, which becomes the flag in
        // GamePadKey. A key that never got its release would look held down.
        QTest::newRow("A pressed is select") << down << int(SDL_CONTROLLER_BUTTON_A)
                                             << std::optional(GamePadKey{Qt::Key_Select, true});
        QTest::newRow("A released") << up << int(SDL_CONTROLLER_BUTTON_A)
                                    << std::optional(GamePadKey{Qt::Key_Select, false});
        QTest::newRow("B pressed is back") << down << int(SDL_CONTROLLER_BUTTON_B)
                                           << std::optional(GamePadKey{Qt::Key_Back, true});
        QTest::newRow("B released")
            << up << int(SDL_CONTROLLER_BUTTON_B) << std::optional(GamePadKey{Qt::Key_Back, false});
        QTest::newRow("d-pad up") << down << int(SDL_CONTROLLER_BUTTON_DPAD_UP)
                                  << std::optional(GamePadKey{Qt::Key_Up, true});
        QTest::newRow("d-pad down") << down << int(SDL_CONTROLLER_BUTTON_DPAD_DOWN)
                                    << std::optional(GamePadKey{Qt::Key_Down, true});
        QTest::newRow("d-pad left") << down << int(SDL_CONTROLLER_BUTTON_DPAD_LEFT)
                                    << std::optional(GamePadKey{Qt::Key_Left, true});
        // The one direction tested by its release, so the flag is seen to follow the type for
        // arrows too.
        QTest::newRow("d-pad right") << up << int(SDL_CONTROLLER_BUTTON_DPAD_RIGHT)
                                     << std::optional(GamePadKey{Qt::Key_Right, false});
        QTest::newRow("X does nothing")
            << down << int(SDL_CONTROLLER_BUTTON_X) << std::optional<GamePadKey>();
        QTest::newRow("start does nothing")
            << down << int(SDL_CONTROLLER_BUTTON_START) << std::optional<GamePadKey>();
        // A raw joystick's button 0 is not the pad's A: only mapped controllers count.
        QTest::newRow("joystick button")
            << quint32(SDL_JOYBUTTONDOWN) << 0 << std::optional<GamePadKey>();
        // Button 0 is also the number of the pad's A, so the type has to be checked before the
        // button is read.
        QTest::newRow("key of SDL's own")
            << quint32(SDL_KEYDOWN) << 0 << std::optional<GamePadKey>();
    }
    void buttonsToKeys() {
        QFETCH(quint32, type);
        QFETCH(int, button);
        QFETCH(std::optional<GamePadKey>, expected);
        // SDL_Event is a union whose type field is common to all its members. Zeroing it first
        // leaves no stray bytes in rows whose type is not a controller event, though the button is
        // written through cbutton for them as well.
        SDL_Event event{};
        event.type = type;
        event.cbutton.button = Uint8(button);
        QCOMPARE(gamePadKeyFor(event), expected);
    }
};

// The events are built by hand, so neither a window nor a connected pad is needed.
QTEST_GUILESS_MAIN(GamePadInputTest)
#include "tst_game_pad_input.moc"
