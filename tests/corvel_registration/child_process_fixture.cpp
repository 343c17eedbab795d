/*
 * Supplies the people that the child process tests register: names in Latin, Japanese and Arabic
 * scripts, each with a distinct ASCII short name. Tests pick entries by index, so their order
 * matters, and the header declares the same size of 24.
 */
#include "child_process_fixture.h"

const User kUsers[24] = {
    {"Żółkiewska", "Łucja", "lzolk"},    {"Wiśniewski", "Bartłomiej", "bwisn"}, {"Müller-Weiß", "Jörg", "jmuel"},
    {"Schröder", "Käthe", "kschr"},      {"山田", "太郎", "tyama"},            {"佐藤", "花子", "hsato"},
    {"العلي", "محمد", "malal"},          {"حداد", "فاطمة", "fhadd"},           {"Grzegorczyk", "Ścibor", "sgrze"},
    {"Öztürk", "Ümit", "uoztu"},         {"鈴木", "一郎", "isuzu"},            {"الخطيب", "ليلى", "lkhat"},
    {"Kowalczyk", "Zdzisław", "zkowa"},  {"Große", "Björn", "bgros"},          {"高橋", "美咲", "mtaka"},
    {"منصور", "يوسف", "ymans"},          {"Dąbrowska", "Jadwiga", "jdabr"},    {"Weißmüller", "Jürgen", "jweis"},
    {"田中", "健", "ktana"},              {"الحسن", "عمر", "ohass"},            {"Sęk", "Michał", "msek"},
    {"Fröhlich", "Günter", "gfroh"},     {"伊藤", "さくら", "sitou"},          {"ناصر", "سارة", "snass"},
};
