/*
 * Holds the Spanish terms of use and privacy policy and offers one of them at a time as a list
 * model, one row per section. Both texts are built once, on first use, with the maker's details
 * filled in from build constants, and are then shared by all models. The model itself keeps only
 * which document is chosen; rows, title and subtitle are looked up from that on each call, so a
 * change of document has to happen inside a model reset. Title and subtitle go through
 * translate(), while the section texts are returned as written. The scroll calculation depends on
 * its arguments and two step constants, not on the chosen document.
 */
#include "shell/settings/legal_texts.h"

#include "common/build_settings.h"
#include "common/translation.h"
#include "shell/maker/maker_details.h"

#include <algorithm>

namespace vindrel::shell {

namespace {

// The host goes into the sentences exactly as the build gives it, with no scheme added; the
// callers add the closing full stop.
QString web() {
    return QString(kMakerWebHost);
}

// The owner's identity as the build names it; empty values are left out.
QString ownerParagraph(const QString& role) {
    // The role opens the sentence, so it has to be a capitalised singular subject that fits " es
    // ". With the role "El titular de Vindrel Player", name N and tax number T the result is "El
    // titular de Vindrel Player es N, con NIF T, que publica la aplicación…".
    QString text = role + QStringLiteral(" es ") + QString(kMakerName);
    // The phrase brings its own leading comma, and so does the piece after it, so the sentence
    // reads correctly with or without it: without a tax number it becomes "… es N, que publica…".
    if (!kMakerTaxId.isEmpty())
        text += QStringLiteral(", con NIF ") + QString(kMakerTaxId);
    text += QStringLiteral(", que publica la aplicación con el nombre comercial Vindrel Player.");
    return text;
}

QString addressParagraph() {
    // The section always gets an address paragraph: when the build has no address, the text sends
    // the reader to the website instead of leaving a bare "Domicilio: .".
    if (!kMakerAddress.isEmpty())
        return QStringLiteral("Domicilio: ") + QString(kMakerAddress) + u'.';
    return QStringLiteral("El domicilio del titular se publica en ") + web() + u'.';
}

QString contactParagraph() {
    // Both documents include this paragraph, so a change here alters the terms and the privacy
    // policy together. It quotes the settings entry «Contactar con soporte», as does section 8 of
    // the terms; a renamed entry has to be changed in both places.
    return QStringLiteral("Para información general, soporte o cualquier cuestión sobre pagos, "
                          "escríbenos desde «Contactar con soporte» en los ajustes de la app o "
                          "a través de ") +
           web() + u'.';
}

// Each entry is a heading, then its paragraphs, then its bullets, in that order. An empty list
// stands for a part the section lacks: section 4 has bullets alone, section 1 paragraphs alone.
// The empty braces have to stay where paragraphs are missing, or the bullets would land in the
// paragraphs' place.
QList<LegalSection> buildTerms() {
    // Numbers are typed into the headings and also used in the text: section 7 refers to sections
    // 1 and 16. Inserting or moving a section means renumbering the headings and correcting those
    // references. The bracketed words in section 16, such as [plan] and [fecha], are blanks of the
    // form and are left as typed. Section 14 says that the version in force is the one on this
    // screen, so an edit here changes the terms the user is told apply.
    return {
        {QStringLiteral("1. Titular y contacto"),
         {ownerParagraph(QStringLiteral("El titular de Vindrel Player")), addressParagraph(),
          contactParagraph()},
         {}},
        {QStringLiteral("2. Ámbito, aceptación y edad"),
         {QStringLiteral("Estos términos regulan el uso de la aplicación Vindrel Player y de los "
                         "servicios del titular que la app utiliza (comprobación de "
                         "actualizaciones y mensajes de soporte). Al usar la app los aceptas."),
          QStringLiteral("Debes tener al menos 16 años o contar con el permiso de quien ejerza "
                         "tu patria potestad o tutela.")},
         {}},
        {QStringLiteral("3. Qué ofrece Vindrel Player"),
         {QStringLiteral("Vindrel Player es un reproductor: no incluye canales, listas ni "
                         "contenido. Reproduce las listas M3U, guías XMLTV y cuentas Xtream Codes "
                         "que tú añades y que te facilita tu proveedor IPTV."),
          QStringLiteral("El titular no vende, aloja, revisa ni controla ese contenido y no es "
                         "parte de tu relación con tu proveedor.")},
         {}},
        {QStringLiteral("4. Cuenta y acceso"),
         {},
         {QStringLiteral("La app no necesita una cuenta del titular para reproducir tus listas."),
          QStringLiteral("Los datos de acceso de tus proveedores se guardan solo en tu "
                         "dispositivo; eres responsable de custodiarlos."),
          QStringLiteral("Solo debes añadir proveedores y listas que tengas derecho a usar."),
          QStringLiteral("Puedes eliminar un proveedor y todo su catálogo local en cualquier "
                         "momento desde «Proveedores IPTV».")}},
        {QStringLiteral("5. Planes, precio y contratación"),
         {QStringLiteral("La app no contiene planes de pago propios. Si el titular ofrece algún "
                         "plan, su precio con impuestos, su duración y sus condiciones se "
                         "muestran antes de contratarlo, y se aplican las condiciones aceptadas "
                         "en ese momento."),
          QStringLiteral("Lo que pagues a tu proveedor IPTV se rige por sus propias condiciones.")},
         {}},
        {QStringLiteral("6. Cancelación y pagos pendientes"),
         {QStringLiteral("Un plan contratado con el titular puede cancelarse en cualquier "
                         "momento; la cancelación surte efecto al final del periodo ya pagado y "
                         "no genera nuevos cargos. Los importes vencidos antes de la cancelación "
                         "siguen siendo debidos.")},
         {}},
        {QStringLiteral("7. Derecho de desistimiento"),
         {QStringLiteral("Si eres consumidor, puedes desistir de un plan contratado a distancia "
                         "en los 14 días naturales siguientes a la contratación, sin indicar el "
                         "motivo. Si pides que el servicio empiece durante ese plazo, se "
                         "descontará la parte ya prestada."),
          QStringLiteral("Para desistir basta una declaración clara enviada por los medios de la "
                         "sección 1; puedes usar el modelo de la sección 16.")},
         {}},
        {QStringLiteral("8. Conformidad y soporte"),
         {QStringLiteral("El titular responde de que la app funcione como se describe, con las "
                         "garantías que la ley reconoce a los consumidores. Si algo falla, "
                         "escríbenos desde «Contactar con soporte»: revisaremos tu mensaje y te "
                         "responderemos por el mismo medio.")},
         {}},
        {QStringLiteral("9. Uso permitido y prohibiciones"),
         {},
         {QStringLiteral("Usar la app solo con contenido que tengas derecho a ver."),
          QStringLiteral("No usarla para distribuir contenido ni para eludir medidas de "
                         "protección o de pago de terceros."),
          QStringLiteral("No alterar, descompilar ni redistribuir la app salvo en lo que "
                         "permitan la ley o las licencias de sus componentes abiertos."),
          QStringLiteral("No enviar al soporte mensajes abusivos, automatizados o con datos de "
                         "terceros.")}},
        {QStringLiteral("10. Suspensión, fraude y disputas"),
         {QStringLiteral("El titular puede limitar el envío de mensajes de soporte o el acceso a "
                         "sus servicios cuando se detecte un uso fraudulento o contrario a estos "
                         "términos. Si no estás de acuerdo con una medida, escríbenos y la "
                         "revisaremos.")},
         {}},
        {QStringLiteral("11. Disponibilidad y responsabilidad"),
         {QStringLiteral("La reproducción depende de tu conexión y de los servidores de tu "
                         "proveedor, que el titular no controla. El titular no responde de la "
                         "disponibilidad, la calidad ni la legalidad del contenido de terceros."),
          QStringLiteral("Nada de lo anterior limita la responsabilidad que la ley no permite "
                         "limitar.")},
         {}},
        {QStringLiteral("12. Propiedad intelectual"),
         {QStringLiteral("La app, su nombre y su diseño pertenecen al titular. Los componentes de "
                         "código abierto que incluye se rigen por sus licencias, que puedes "
                         "consultar en «Licencias de código abierto».")},
         {}},
        {QStringLiteral("13. Privacidad y eliminación"),
         {QStringLiteral("El tratamiento de tus datos se explica en la Política de privacidad. "
                         "Al desinstalar la app o eliminar un proveedor se borran los datos que "
                         "la app guarda en tu dispositivo.")},
         {}},
        {QStringLiteral("14. Cambios"),
         {QStringLiteral("El titular puede actualizar estos términos. Los cambios relevantes se "
                         "anunciarán en la app antes de aplicarse; la versión vigente es siempre "
                         "la que muestra esta pantalla.")},
         {}},
        {QStringLiteral("15. Reclamaciones, ley y jurisdicción"),
         {QStringLiteral("Estos términos se rigen por la ley española. Si eres consumidor, "
                         "puedes reclamar ante los tribunales de tu domicilio y ante los "
                         "organismos de consumo, y conservas la protección de la ley de tu país "
                         "de residencia.")},
         {}},
        {QStringLiteral("16. Modelo de desistimiento"),
         {QStringLiteral("A la atención de ") + QString(kMakerName) +
          QStringLiteral(": por la presente le comunico que desisto del contrato del "
                         "siguiente servicio: [plan]. Contratado el: [fecha]. Nombre: "
                         "[nombre]. Dirección: [dirección]. Fecha: [fecha]. Firma (solo si "
                         "se envía en papel).")},
         {}},
    };
}

// Uses the same layout as buildTerms(), and the same three helper paragraphs in section 1, with a
// different role at the start. Sections 4 and 5 fill both lists: the paragraph ends in a colon and
// introduces the bullets, so the two must be shown in that order to make sense.
QList<LegalSection> buildPrivacy() {
    // Section 4 refers to section 2 for the data and section 9 to section 1 for the contact
    // details, so these numbers have to move with the headings. The age of 16 in section 10 also
    // appears in section 2 of the terms, and the two should be changed together. Adjacent literals
    // are joined with nothing between them, so a piece that continues on the next line needs its
    // own trailing space.
    return {
        {QStringLiteral("1. Responsable del tratamiento"),
         {ownerParagraph(QStringLiteral("El responsable del tratamiento")), addressParagraph(),
          contactParagraph(),
          QStringLiteral("Esta política se aplica a la aplicación Vindrel Player, a su servicio "
                         "de actualizaciones y soporte y al portal de cuenta del titular.")},
         {}},
        {QStringLiteral("2. Datos que tratamos"),
         {},
         {QStringLiteral("Al comprobar si hay actualizaciones: la plataforma, el canal de "
                         "distribución y la versión instalada de la app, y la dirección IP desde "
                         "la que se conecta."),
          QStringLiteral("Al escribir al soporte o valorar la app: el texto del mensaje, la "
                         "valoración elegida y la dirección IP."),
          QStringLiteral("Al descargar una actualización: la petición de descarga y la "
                         "dirección IP.")}},
        {QStringLiteral("3. Datos que permanecen en tu dispositivo"),
         {QStringLiteral("Las direcciones de tus proveedores, los usuarios y contraseñas, el "
                         "catálogo, la guía de programas, los favoritos, el progreso de "
                         "reproducción y las cachés se guardan solo en tu dispositivo. No los "
                         "enviamos a nuestros servidores."),
          QStringLiteral("Cuando pasas un proveedor a otro dispositivo con un código QR, los "
                         "datos viajan directamente entre los dos dispositivos por tu red local, "
                         "cifrados, dentro de una sesión temporal que caduca sola.")},
         {}},
        {QStringLiteral("4. Finalidades y bases jurídicas"),
         {QStringLiteral("Tratamos los datos del apartado 2 solo para lo siguiente:")},
         {QStringLiteral("Ofrecerte actualizaciones y avisarte cuando una sea necesaria: "
                         "ejecución del contrato de uso de la app."),
          QStringLiteral("Responder a tus mensajes y valoraciones: tu solicitud y nuestro "
                         "interés legítimo en mejorar la app."),
          QStringLiteral("Proteger el servicio frente a abusos, por ejemplo limitando los "
                         "mensajes diarios: interés legítimo.")}},
        {QStringLiteral("5. Destinatarios y transferencias"),
         {QStringLiteral("No vendemos tus datos ni los cedemos con fines publicitarios. Solo "
                         "acceden a ellos:")},
         {QStringLiteral("Los proveedores de alojamiento que operan nuestros servidores, como "
                         "encargados del tratamiento."),
          QStringLiteral("Las autoridades, cuando una ley nos obligue."),
          QStringLiteral("Si un proveedor está fuera del Espacio Económico Europeo, la "
                         "transferencia se ampara en las garantías que exige la ley.")}},
        {QStringLiteral("6. Conservación"),
         {},
         {QStringLiteral("Los registros técnicos de las comprobaciones y descargas, el tiempo "
                         "imprescindible para la seguridad del servicio."),
          QStringLiteral("Los mensajes de soporte y las valoraciones, mientras se atiende la "
                         "consulta y después durante los plazos legales de reclamación."),
          QStringLiteral("Los datos de tu dispositivo, hasta que los borres o desinstales la "
                         "app.")}},
        {QStringLiteral("7. Cookies y almacenamiento"),
         {QStringLiteral("La app no usa cookies ni identificadores publicitarios. Guarda en tu "
                         "dispositivo el idioma elegido, tus proveedores y el aviso de una "
                         "actualización necesaria, en el almacén seguro del sistema cuando está "
                         "disponible.")},
         {}},
        {QStringLiteral("8. Comprobaciones automatizadas"),
         {QStringLiteral("La app comprueba de forma automática si tu versión sigue siendo "
                         "compatible. Si no lo es, pide instalar la actualización antes de "
                         "continuar. No tomamos otras decisiones automatizadas sobre ti ni "
                         "elaboramos perfiles.")},
         {}},
        {QStringLiteral("9. Tus derechos"),
         {QStringLiteral("Puedes pedir el acceso, la rectificación, la supresión, la limitación "
                         "y la portabilidad de tus datos y oponerte a su tratamiento, "
                         "escribiéndonos por los medios del apartado 1. También puedes reclamar "
                         "ante la Agencia Española de Protección de Datos.")},
         {}},
        {QStringLiteral("10. Seguridad y menores"),
         {QStringLiteral("Las comunicaciones con nuestros servidores van cifradas y las "
                         "actualizaciones solo se descargan del sitio web del titular. La app "
                         "no está dirigida a menores de 16 años y no recogemos a sabiendas "
                         "datos suyos.")},
         {}},
        {QStringLiteral("11. Cambios en esta política"),
         {QStringLiteral("Si cambiamos esta política lo anunciaremos en la app. La versión "
                         "vigente es siempre la que muestra esta pantalla.")},
         {}},
    };
}

} // namespace

// The returned reference stays valid until the program's statics are destroyed, so callers may
// keep references to sections without copying them.
const QList<LegalSection>& legalSections(LegalDocument document) {
    // The first call builds both documents, whichever is asked for. Initialisation of
    // function-local statics is thread-safe in C++, so concurrent first calls still build each
    // list once.
    static const QList<LegalSection> terms = buildTerms();
    static const QList<LegalSection> privacy = buildPrivacy();
    return document == LegalDocument::terms ? terms : privacy;
}

LegalTextsModel::LegalTextsModel(QObject* parent) : QAbstractListModel(parent) {}

// Gives the fixed identifiers that setDocumentName() understands, not text for display; title() is
// the one to show.
QString LegalTextsModel::documentName() const {
    return document_ == LegalDocument::terms ? QStringLiteral("terms") : QStringLiteral("privacy");
}

void LegalTextsModel::setDocumentName(const QString& name) {
    // The match is exact and case-sensitive, and every other name selects the terms: "privacy"
    // gives the policy, but "Privacy" or an empty name gives the terms.
    const LegalDocument document =
        name == QLatin1String("privacy") ? LegalDocument::privacy : LegalDocument::terms;
    // Choosing the current document again must not reset the model, since a reset makes attached
    // views drop their rows and build them anew.
    if (document == document_)
        return;
    // The documents differ in length, 16 sections for the terms and 11 for the policy, and no row
    // corresponds to one in the other, so the whole model is reset. document_ has to change
    // between the two calls: views may query rowCount() and data() as soon as the reset ends and
    // must get the new document.
    beginResetModel();
    document_ = document;
    endResetModel();
    // Sent after the reset, so that a slot reading the model finds the new rows already in place.
    emit documentChanged();
}

// Translated on each call and not stored, so the result follows whatever translate() returns at
// that moment.
QString LegalTextsModel::title() const {
    return document_ == LegalDocument::terms ? translate(QStringLiteral("Términos y condiciones"))
                                             : translate(QStringLiteral("Política de privacidad"));
}

QString LegalTextsModel::subtitle() const {
    return document_ == LegalDocument::terms
               ? translate(QStringLiteral(
                     "Condiciones de uso, suscripción, cancelación y desistimiento."))
               : translate(QStringLiteral(
                     "Cómo protegemos tus datos y qué información permanece en tu dispositivo."));
}

// Works out where a key press should scroll to, without moving anything itself: the caller passes
// the current and the greatest position and applies the result. A negative result means that the
// key is not a scrolling key.
double LegalTextsModel::scrollTarget(int key, double current, double maximum) const {
    double target = 0;
    switch (key) {
    case Qt::Key_Down:
        target = current + kLineStep;
        break;
    case Qt::Key_Up:
        target = current - kLineStep;
        break;
    case Qt::Key_PageDown:
        target = current + kPageStep;
        break;
    case Qt::Key_PageUp:
        target = current - kPageStep;
        break;
    case Qt::Key_Home:
        target = 0;
        break;
    case Qt::Key_End:
        // May be negative when the content is shorter than the view; the clamp below turns that
        // into 0.
        target = maximum;
        break;
    default:
        // Cannot be mistaken for a position, because handled keys give a result of 0 or more.
        return -1;
    }
    // Keeps steps within the text: with a maximum of 300, Down from 290 by more than 10 stops at
    // 300, and Up from 5 by more than 5 stops at 0. The inner max keeps the upper bound from
    // falling below the lower one, which std::clamp does not allow; with a maximum of -40 both
    // bounds are 0 and so is the result.
    return std::clamp(target, 0.0, std::max(0.0, maximum));
}

int LegalTextsModel::rowCount(const QModelIndex& parent) const {
    // The list is flat: only the invisible root has rows, and a section asked for children reports
    // none, as Qt expects of list models.
    return parent.isValid() ? 0 : int(legalSections(document_).size());
}

QVariant LegalTextsModel::data(const QModelIndex& index, int role) const {
    const auto& sections = legalSections(document_);
    // The row is checked against the document chosen now. An index for row 12 of the terms would
    // otherwise read past the 11 sections of the policy.
    if (!index.isValid() || index.row() >= sections.size())
        return {};
    // A reference is enough, since the section lives in the static list and not in the model.
    const LegalSection& section = sections[index.row()];
    switch (role) {
    case HeadingRole:
        return section.heading;
    case ParagraphsRole:
        return section.paragraphs;
    case BulletsRole:
        return section.bullets;
    }
    // Roles the model does not offer, Qt's display role among them unless it shares a value with
    // these, give an invalid QVariant.
    return {};
}

QHash<int, QByteArray> LegalTextsModel::roleNames() const {
    // These are the names by which QML delegates reach the values, so renaming one breaks the
    // delegates that use it. A new role needs an entry here as well as a case in data().
    return {{HeadingRole, "heading"}, {ParagraphsRole, "paragraphs"}, {BulletsRole, "bullets"}};
}

} // namespace vindrel::shell
