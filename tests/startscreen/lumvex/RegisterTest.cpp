// The package as Qt Designer loads it: a plugin that offers TGif on the "Samples" page.
#include "tests/util/GuiApplication.h"

#include <QPluginLoader>
#include <QWidget>
#include <QtUiPlugin/QDesignerCustomWidgetInterface>

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(Register, DesignerFindsTGifOnTheSamplesPage) {
    korv::test::EnsureGuiApplication("lumvex_tests");
    QPluginLoader package(QStringLiteral(KORV_LUMVEX_LIBRARY));
    QObject* plugin = package.instance();
    ASSERT_NE(plugin, nullptr) << package.errorString().toStdString();
    auto* offered = qobject_cast<QDesignerCustomWidgetInterface*>(plugin);
    ASSERT_NE(offered, nullptr) << "not a Designer widget plugin";
    EXPECT_EQ(offered->group(), "Samples");
    EXPECT_EQ(offered->name(), "korv::lumvex::TGif");
    EXPECT_EQ(offered->includeFile(), "startscreen/lumvex/Gif.h");
    EXPECT_FALSE(offered->isContainer());
    EXPECT_NE(offered->domXml().indexOf("class=\"korv::lumvex::TGif\""), -1) << offered->domXml().toStdString();

    // What Designer places on a form: the control, with its file name published.
    QWidget form;
    QWidget* placed = offered->createWidget(&form);
    ASSERT_NE(placed, nullptr);
    EXPECT_STREQ(placed->metaObject()->className(), "korv::lumvex::TGif");
    EXPECT_EQ(placed->parentWidget(), &form);
    EXPECT_GE(placed->metaObject()->indexOfProperty("GIFFile"), 0);
    EXPECT_TRUE(placed->inherits("QLabel"));
}

} // namespace
