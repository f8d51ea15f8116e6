// Profile reads against Qt: QSettings in INI format over the same 1,000-key file as the
// profile measures, value lookup of one key. QSettings parses the file once and answers
// from memory (it looks at the file again only when synced), so like SimpleIni's lookup it
// is a floor. Only the lookup is timed, up to the QString Qt hands its caller; the key is
// made once, as a Qt program would keep it.
#include <benchmark/benchmark.h>

#include <QSettings>
#include <QString>

#include "bench/profile_file.h"

namespace vkbbench {
namespace {

void ProfileReadQSettings(benchmark::State& state) {
    ProfileFile file;
    QSettings settings(QString::fromUtf8(file.Path()), QSettings::IniFormat);
    const QString key = QStringLiteral("%1/%2").arg(kSection, kKey);
    QString value;
    for (auto _ : state) {
        value = settings.value(key).toString();
        benchmark::DoNotOptimize(value);
    }
    if (value != QLatin1String(kValue)) {
        state.SkipWithError("QSettings did not find the value");
    }
}

BENCHMARK(ProfileReadQSettings)->Name("profile_read/qsettings")->UseRealTime();

}  // namespace
}  // namespace vkbbench
