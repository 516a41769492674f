/*
 * Describes TGif to Qt Designer through fixed answers and builds one when a form needs it.
 */
#include "startscreen/lumvex/Register.h"

#include "startscreen/lumvex/Gif.h"

#include <QIcon>

namespace korv::lumvex {

Register::Register(QObject* parent) : QObject(parent) {}

QString Register::name() const {
    return QStringLiteral("korv::lumvex::TGif");
}

QString Register::group() const {
    return QStringLiteral("Samples");
}

QString Register::toolTip() const {
    return QStringLiteral("GIF picture");
}

QString Register::whatsThis() const {
    return QStringLiteral("An image control that shows a GIF picture read from a file (GIFFile) or from memory.");
}

QString Register::includeFile() const {
    return QStringLiteral("startscreen/lumvex/Gif.h");
}

QIcon Register::icon() const {
    return QIcon();
}

bool Register::isContainer() const {
    return false;
}

// The new control belongs to `parent`, which deletes it with its other children.
QWidget* Register::createWidget(QWidget* parent) {
    return new TGif(parent);
}

// The class attribute must stay the same text as name(), since Designer matches the created widget
// to this plugin by it.
QString Register::domXml() const {
    return QStringLiteral("<ui language=\"c++\"><widget class=\"korv::lumvex::TGif\" name=\"gif\"/></ui>");
}

} // namespace korv::lumvex
