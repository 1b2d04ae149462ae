/*
 * Lists the platform names that the platform plugins offer, as the toolkit would find them. It
 * looks in the platforms subdirectory of each library path and in QT_QPA_PLATFORM_PLUGIN_PATH, and
 * it also checks the static plugins. Names come from the Keys of each plugin whose IID is the
 * platform interface; they are lower-cased, sorted and deduplicated.
 */
#include "platform_plugins.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonObject>
#include <QPluginLoader>
#include <QStringList>
#include <algorithm>

namespace talvex {

namespace {

// The interface every platform plugin declares, whatever its version.
bool isPlatformPlugin(const QJsonObject &metaData) {
    // A prefix match accepts the interface whatever version suffix follows it.
    return metaData.value(QLatin1String("IID"))
        .toString()
        .startsWith(QLatin1String("org.qt-project.Qt.QPA.QPlatformIntegrationFactoryInterface"));
}

void addKeys(const QJsonObject &metaData, std::vector<std::string> &names) {
    // A file that is not a plugin has no matching IID and adds nothing.
    if (!isPlatformPlugin(metaData)) return;
    const QJsonArray keys =
        metaData.value(QLatin1String("MetaData")).toObject().value(QLatin1String("Keys")).toArray();
    // Keys are lower-cased so that they compare with the lower-case names in platformsToTry.
    for (const auto &key : keys) names.push_back(key.toString().toLower().toStdString());
}

}  // namespace

std::vector<std::string> installedPlatforms() {
    QStringList directories;
    for (const QString &path : QCoreApplication::libraryPaths())
        directories << path + QLatin1String("/platforms");
    const QString extra = qEnvironmentVariable("QT_QPA_PLATFORM_PLUGIN_PATH");
    if (!extra.isEmpty()) directories << extra;

    std::vector<std::string> names;
    for (const QString &directory : directories) {
        const QDir dir(directory);
        for (const QString &file : dir.entryList(QDir::Files))
            addKeys(QPluginLoader(dir.filePath(file)).metaData(), names);
    }
    for (const QStaticPlugin &plugin : QPluginLoader::staticPlugins())
        addKeys(plugin.metaData(), names);
    std::ranges::sort(names);
    // The same plugin can be found in more than one directory; unique after the sort keeps one
    // copy of each name.
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

}  // namespace talvex
