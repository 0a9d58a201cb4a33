-- The template machine database: the five tables and the four common
-- macros that every installation starts with. The build runs it into an
-- empty file and pads that file to its fixed size; the application adds the
-- other tables and columns when it opens the file.

CREATE TABLE controllers (id INTEGER PRIMARY KEY AUTOINCREMENT, board_serial VARCHAR(40));

CREATE TABLE work_profile (id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER,
    name TEXT, g0_velocity TEXT, acceleration TEXT, junction_deviation REAL,
    override_gcode_xy_feedrate INTEGER, xy_feed_rate INTEGER, base_profile INTEGER);

CREATE TABLE executive_node (id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER,
    name VARCHAR(255), tool_type INTEGER, zero_offset VARCHAR(100), driver_type INTEGER,
    rotary_axis VARCHAR(1), pin VARCHAR(3), activation_action INTEGER,
    activation_delay_before REAL, activation_delay_after REAL,
    activation_macro_bindings_id INTEGER, deactivation_action INTEGER,
    deactivation_delay_before REAL, deactivation_delay_after REAL,
    deactivation_macro_bindings_id INTEGER, work_profile_id INTEGER,
    bind_gcode_tool_number INTEGER, gcode_tool_number INTEGER,
    FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE,
    FOREIGN KEY(work_profile_id) REFERENCES work_profile(id));

CREATE TABLE macrocalls (id INTEGER PRIMARY KEY AUTOINCREMENT, controller_id INTEGER,
    uuid VARCHAR(40), "index" INTEGER, command VARCHAR(255), macros TEXT, enabled INTEGER,
    FOREIGN KEY(controller_id) REFERENCES controllers(id) ON DELETE CASCADE);

CREATE TABLE macros (id INTEGER PRIMARY KEY AUTOINCREMENT,
    controller_id INTEGER REFERENCES controllers (id) ON DELETE CASCADE,
    uuid VARCHAR (40), name VARCHAR (255), "index" INTEGER, description VARCHAR (255),
    script TEXT, hidden INTEGER, show INTEGER, hot_key VARCHAR (30));

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (1, '', '{62e638e5-f3b3-4d84-9ce8-e79a350c7579}', 'ПРМ.ВЫБ', 0, 'Макрос для фрезеровки прямоугольной выборки', '{
// Rectangular pocket: serpentine rows along X or Y, optionally joined by half
// circles, then one pass along the walls on every level. Start X and Y name
// the near-left corner of the pocket, Z values are work coordinates.
var varName = "RECT_FRAME_MILL_PARAMS";
var fileName = "rect_frame_mill.gcode";
var title = "Прямоугольная выборка (размеры в мм, обороты в об/мин, подачи в мм/мин)";
var labels = ["Направление проходов (1 - вдоль X, 2 - вдоль Y)", "Переходы дугой (1 - да, 0 - нет)",
    "Длина X", "Ширина Y", "Глубина Z", "Начало X", "Начало Y", "Начало Z", "Диаметр фрезы",
    "Перекрытие фрезы, %", "Шаг по Z", "Обороты шпинделя", "Подача XY", "Подача Z",
    "Безопасная высота Z"];
var params = [1, 1, 100, 100, 10, 0, 0, 0, 6, 40, 2, 18000, 2000, 200, 20];
var saved = $.readvar(varName);
if (saved instanceof Array && saved.length == params.length)
    params = saved;
var shown = [];
for (var i = 0; i < params.length; ++i)
    shown.push(String(params[i]));
var answer = $.input(title, labels, shown);
if (!answer || answer.length == 0)
    $.exit();
var refuse = function (text) {
    $.message(text);
    $.exit();
};
// A comma is accepted as the decimal point; an empty field is no number.
var p = [];
for (var i = 0; i < labels.length; ++i) {
    var t = String(answer[i]).replace(",", ".").replace(/^\s+|\s+$/g, "");
    var v = t == "" ? NaN : Number(t);
    if (!isFinite(v))
        refuse("Неверное значение: " + labels[i]);
    p.push(v);
}
var rows = p[0], arcs = p[1], lx = p[2], ly = p[3], depth = p[4], x0 = p[5], y0 = p[6];
var z0 = p[7], d = p[8], overlap = p[9], stepZ = p[10], speed = p[11], feedXY = p[12];
var feedZ = p[13], safeZ = p[14];
if (rows != 1 && rows != 2)
    refuse("Направление проходов: 1 или 2.");
if (arcs != 0 && arcs != 1)
    refuse("Переходы дугой: 0 или 1.");
if (!(overlap >= 0 && overlap < 100))
    refuse("Перекрытие фрезы должно быть от 0 до 100 % (100 не допускается).");
if (d <= 0 || lx < d || ly < d)
    refuse("Диаметр фрезы должен быть больше нуля и не больше размеров выборки.");
if (depth <= 0 || stepZ <= 0)
    refuse("Глубина и шаг по Z должны быть больше нуля.");
if (speed <= 0 || feedXY <= 0 || feedZ <= 0)
    refuse("Обороты и подачи должны быть больше нуля.");
if (safeZ <= z0)
    refuse("Безопасная высота должна быть выше верха заготовки.");
$.savevar(varName, p);

var sep = $.user.os == 1 ? "/" : "\\";
var home = String($.user.home_directory);
var path = home.charAt(home.length - 1) == sep ? home + fileName : home + sep + fileName;
var file = $.file.open(path, "w");
if (!file)
    refuse("Не удалось открыть файл " + path);

var num = function (v) {
    var s = v.toFixed(4).replace(/0+$/, "").replace(/\.$/, "");
    return s == "-0" ? "0" : s;
};
var xy = function (x, y) {
    return " X" + num(x) + " Y" + num(y);
};
var lines = [];
var out = function (line) {
    lines.push(line);
};
// Writes layer by layer, so that a fine step does not hold the whole program.
var flush = function () {
    if (lines.length > 0)
        file.write(lines.join("\n") + "\n");
    lines = [];
};
var lastFeed = -1;
var feed = function (f) {
    if (f == lastFeed)
        return "";
    lastFeed = f;
    return " F" + num(f);
};
// The last level lands on the exact depth.
var levels = Math.ceil(depth / stepZ - 1e-9);
var level = function (k) {
    return k < levels ? z0 - k * stepZ : z0 - depth;
};
// u runs along the rows, v across them; the cutter centre stays a radius
// inside the walls.
var vertical = rows == 2;
var r = d / 2;
var u0 = (vertical ? y0 : x0) + r, u1 = (vertical ? y0 + ly : x0 + lx) - r;
var v0 = (vertical ? x0 : y0) + r, v1 = (vertical ? x0 + lx : y0 + ly) - r;
var step = d * (1 - overlap / 100);
var gaps = v1 > v0 ? Math.ceil((v1 - v0) / step - 1e-9) : 0;
var dv = gaps > 0 ? (v1 - v0) / gaps : 0;
// A half circle of the row spacing must fit between the row ends.
var useArcs = arcs == 1 && gaps > 0 && u1 - u0 >= dv;
var inset = useArcs ? dv / 2 : 0;
var at = function (u, v) {
    return vertical ? xy(v, u) : xy(u, v);
};
var centre = function (du, dv) {
    return vertical ? " I" + num(dv) + " J" + num(du) : " I" + num(du) + " J" + num(dv);
};
var startX = x0 + r, startY = y0 + r;
var pass = function () {
    for (var row = 0; row <= gaps; ++row) {
        var v = row == gaps ? v1 : v0 + row * dv;
        var forward = row % 2 == 0;
        var to = forward ? u1 : u0;
        if (row < gaps)
            to += forward ? -inset : inset;
        out("G1" + at(to, v) + feed(feedXY));
        if (row == gaps)
            break;
        var next = row + 1 == gaps ? v1 : v0 + (row + 1) * dv;
        // Swapping the axes for vertical rows mirrors the turn.
        if (useArcs)
            out((forward != vertical ? "G3" : "G2") + at(to, next) + centre(0, dv / 2));
        else
            out("G1" + at(to, next));
    }
    // The walls: counter-clockwise, which is climb milling inside a pocket.
    var xa = x0 + r, xb = x0 + lx - r, ya = y0 + r, yb = y0 + ly - r;
    out("G1" + xy(xa, ya));
    out("G1" + xy(xb, ya));
    out("G1" + xy(xb, yb));
    out("G1" + xy(xa, yb));
    out("G1" + xy(xa, ya));
};
out("G17 G90 G21");
out("M3 S" + num(speed));
out("G0 Z" + num(safeZ));
out("G0" + xy(startX, startY));
for (var k = 1; k <= levels; ++k) {
    out("G1 Z" + num(level(k)) + feed(feedZ));
    pass();
    flush();
}
out("G0 Z" + num(safeZ));
out("M05");
out("M02");
flush();
file.close();
$.tasklist.add_task(path, true);
}
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (2, '', '{141f157f-7bee-410b-ad78-549dae8ff4c3}', 'КРГ.ВЫБ.', 1, 'Макрос для фрезеровки круглой выборки', '{
// Circular pocket: from the centre, a spiral of half circles whose centres
// alternate on both sides of the circle centre, each widening it by half a
// step, then one full circle at the wall.
var varName = "ROUND_FRAME_MILL_PARAMS";
var fileName = "round_frame_mill.gcode";
var title = "Круглая выборка (размеры в мм, обороты в об/мин, подачи в мм/мин)";
var labels = ["Направление фрезерования (1 - попутное, 2 - встречное)", "Диаметр окружности",
    "Центр X", "Центр Y", "Начало Z", "Глубина Z", "Шаг по Z", "Диаметр фрезы",
    "Перекрытие фрезы, %", "Обороты шпинделя", "Подача XY", "Подача Z", "Безопасная высота Z"];
var params = [1, 100, 0, 0, 0, 10, 2, 6, 50, 18000, 2000, 200, 20];
var saved = $.readvar(varName);
if (saved instanceof Array && saved.length == params.length)
    params = saved;
var shown = [];
for (var i = 0; i < params.length; ++i)
    shown.push(String(params[i]));
var answer = $.input(title, labels, shown);
if (!answer || answer.length == 0)
    $.exit();
var refuse = function (text) {
    $.message(text);
    $.exit();
};
// A comma is accepted as the decimal point; an empty field is no number.
var p = [];
for (var i = 0; i < labels.length; ++i) {
    var t = String(answer[i]).replace(",", ".").replace(/^\s+|\s+$/g, "");
    var v = t == "" ? NaN : Number(t);
    if (!isFinite(v))
        refuse("Неверное значение: " + labels[i]);
    p.push(v);
}
var mode = p[0], diameter = p[1], cx = p[2], cy = p[3], z0 = p[4], depth = p[5];
var stepZ = p[6], d = p[7], overlap = p[8], speed = p[9], feedXY = p[10], feedZ = p[11];
var safeZ = p[12];
if (mode != 1 && mode != 2)
    refuse("Направление фрезерования: 1 или 2.");
if (!(overlap >= 0 && overlap < 100))
    refuse("Перекрытие фрезы должно быть от 0 до 100 % (100 не допускается).");
if (d <= 0 || diameter < d)
    refuse("Диаметр фрезы должен быть больше нуля и не больше диаметра окружности.");
if (depth <= 0 || stepZ <= 0)
    refuse("Глубина и шаг по Z должны быть больше нуля.");
if (speed <= 0 || feedXY <= 0 || feedZ <= 0)
    refuse("Обороты и подачи должны быть больше нуля.");
if (safeZ <= z0)
    refuse("Безопасная высота должна быть выше верха заготовки.");
$.savevar(varName, p);

var sep = $.user.os == 1 ? "/" : "\\";
var home = String($.user.home_directory);
var path = home.charAt(home.length - 1) == sep ? home + fileName : home + sep + fileName;
var file = $.file.open(path, "w");
if (!file)
    refuse("Не удалось открыть файл " + path);

var num = function (v) {
    var s = v.toFixed(4).replace(/0+$/, "").replace(/\.$/, "");
    return s == "-0" ? "0" : s;
};
var xy = function (x, y) {
    return " X" + num(x) + " Y" + num(y);
};
var lines = [];
var out = function (line) {
    lines.push(line);
};
// Writes layer by layer, so that a fine step does not hold the whole program.
var flush = function () {
    if (lines.length > 0)
        file.write(lines.join("\n") + "\n");
    lines = [];
};
var lastFeed = -1;
var feed = function (f) {
    if (f == lastFeed)
        return "";
    lastFeed = f;
    return " F" + num(f);
};
// The last level lands on the exact depth.
var levels = Math.ceil(depth / stepZ - 1e-9);
var level = function (k) {
    return k < levels ? z0 - k * stepZ : z0 - depth;
};
var rMax = (diameter - d) / 2;
var step = d * (1 - overlap / 100);
// With the spindle turning clockwise, counter-clockwise travel along the
// pocket wall is climb milling.
var arc = mode == 1 ? "G3" : "G2";
var startX = cx, startY = cy;
var pass = function () {
    if (rMax <= 0)
        return;
    var rho = 0, side = 1, x = cx;
    while (rho < rMax) {
        rho = Math.min(rho + step / 2, rMax);
        var nx = cx + side * rho;
        out(arc + xy(nx, cy) + " I" + num((nx - x) / 2) + " J0" + feed(feedXY));
        x = nx;
        side = -side;
    }
    out(arc + xy(cx + side * rMax, cy) + " I" + num(cx - x) + " J0");
    out(arc + xy(x, cy) + " I" + num(-side * rMax) + " J0");
    out("G1" + xy(cx, cy));
};
out("G17 G90 G21");
out("M3 S" + num(speed));
out("G0 Z" + num(safeZ));
out("G0" + xy(startX, startY));
for (var k = 1; k <= levels; ++k) {
    out("G1 Z" + num(level(k)) + feed(feedZ));
    pass();
    flush();
}
out("G0 Z" + num(safeZ));
out("M05");
out("M02");
flush();
file.close();
$.tasklist.add_task(path, true);
}
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (3, '', '{bdb6b2b4-04e2-4b25-b4c3-3bdffe4bfa5d}', 'ПРМ.КОН.', 2, 'Макрос для фрезеровки контура прямоугольной формы', '{
// Rectangular contour: the cutter centre runs a radius outside or inside the
// rectangle whose near-left corner is given, in the climb direction.
var varName = "RECT_PROFILE_MILL_PARAMS";
var fileName = "rect_profile_mill.gcode";
var title = "Прямоугольный контур (размеры в мм, обороты в об/мин, подачи в мм/мин)";
var labels = ["Положение фрезы (1 - снаружи, 2 - внутри)", "Размер X", "Размер Y", "Глубина Z",
    "Ближний левый угол X", "Ближний левый угол Y", "Верх Z", "Диаметр фрезы", "Шаг по Z",
    "Обороты шпинделя", "Подача XY", "Подача Z", "Безопасная высота Z"];
var params = [1, 100, 100, 10, 0, 0, 0, 6, 2, 18000, 2000, 200, 20];
var saved = $.readvar(varName);
if (saved instanceof Array && saved.length == params.length)
    params = saved;
var shown = [];
for (var i = 0; i < params.length; ++i)
    shown.push(String(params[i]));
var answer = $.input(title, labels, shown);
if (!answer || answer.length == 0)
    $.exit();
var refuse = function (text) {
    $.message(text);
    $.exit();
};
// A comma is accepted as the decimal point; an empty field is no number.
var p = [];
for (var i = 0; i < labels.length; ++i) {
    var t = String(answer[i]).replace(",", ".").replace(/^\s+|\s+$/g, "");
    var v = t == "" ? NaN : Number(t);
    if (!isFinite(v))
        refuse("Неверное значение: " + labels[i]);
    p.push(v);
}
var position = p[0], sx = p[1], sy = p[2], depth = p[3], x0 = p[4], y0 = p[5], z0 = p[6];
var d = p[7], stepZ = p[8], speed = p[9], feedXY = p[10], feedZ = p[11], safeZ = p[12];
if (position != 1 && position != 2)
    refuse("Положение фрезы: 1 или 2.");
if (d <= 0 || sx <= 0 || sy <= 0 || (position == 2 && (sx < d || sy < d)))
    refuse("Диаметр фрезы и размеры должны быть больше нуля, внутри фреза не больше контура.");
if (depth <= 0 || stepZ <= 0)
    refuse("Глубина и шаг по Z должны быть больше нуля.");
if (speed <= 0 || feedXY <= 0 || feedZ <= 0)
    refuse("Обороты и подачи должны быть больше нуля.");
if (safeZ <= z0)
    refuse("Безопасная высота должна быть выше верха заготовки.");
$.savevar(varName, p);

var sep = $.user.os == 1 ? "/" : "\\";
var home = String($.user.home_directory);
var path = home.charAt(home.length - 1) == sep ? home + fileName : home + sep + fileName;
var file = $.file.open(path, "w");
if (!file)
    refuse("Не удалось открыть файл " + path);

var num = function (v) {
    var s = v.toFixed(4).replace(/0+$/, "").replace(/\.$/, "");
    return s == "-0" ? "0" : s;
};
var xy = function (x, y) {
    return " X" + num(x) + " Y" + num(y);
};
var lines = [];
var out = function (line) {
    lines.push(line);
};
// Writes layer by layer, so that a fine step does not hold the whole program.
var flush = function () {
    if (lines.length > 0)
        file.write(lines.join("\n") + "\n");
    lines = [];
};
var lastFeed = -1;
var feed = function (f) {
    if (f == lastFeed)
        return "";
    lastFeed = f;
    return " F" + num(f);
};
// The last level lands on the exact depth.
var levels = Math.ceil(depth / stepZ - 1e-9);
var level = function (k) {
    return k < levels ? z0 - k * stepZ : z0 - depth;
};
var inside = position == 2;
var offset = inside ? -d / 2 : d / 2;
var xa = x0 - offset, xb = x0 + sx + offset, ya = y0 - offset, yb = y0 + sy + offset;
// Climb milling with a clockwise spindle: clockwise around the outside,
// counter-clockwise inside.
var corners = inside ? [[xb, ya], [xb, yb], [xa, yb], [xa, ya]]
                     : [[xa, yb], [xb, yb], [xb, ya], [xa, ya]];
var startX = xa, startY = ya;
var pass = function () {
    for (var c = 0; c < corners.length; ++c)
        out("G1" + xy(corners[c][0], corners[c][1]) + feed(feedXY));
};
out("G17 G90 G21");
out("M3 S" + num(speed));
out("G0 Z" + num(safeZ));
out("G0" + xy(startX, startY));
for (var k = 1; k <= levels; ++k) {
    out("G1 Z" + num(level(k)) + feed(feedZ));
    pass();
    flush();
}
out("G0 Z" + num(safeZ));
out("M05");
out("M02");
flush();
file.close();
$.tasklist.add_task(path, true);
}
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (4, '', '{ed5fc1b1-255f-4337-b4ad-7ccf5836c2c3}', 'КРГ.КОН.', 3, 'Макрос для фрезеровки контура круглой формы', '{
// Circular contour: the cutter centre runs a radius outside or inside the
// circle, in two half circles per level, in the climb direction.
var varName = "ROUND_PROFILE_MILL_PARAMS";
var fileName = "round_profile_mill.gcode";
var title = "Круглый контур (размеры в мм, обороты в об/мин, подачи в мм/мин)";
var labels = ["Положение фрезы (1 - снаружи, 2 - внутри)", "Диаметр окружности", "Центр X",
    "Центр Y", "Начало Z", "Глубина Z", "Шаг по Z", "Диаметр фрезы", "Обороты шпинделя",
    "Подача XY", "Подача Z", "Безопасная высота Z"];
var params = [1, 100, 0, 0, 0, 10, 2, 6, 18000, 2000, 200, 20];
var saved = $.readvar(varName);
if (saved instanceof Array && saved.length == params.length)
    params = saved;
var shown = [];
for (var i = 0; i < params.length; ++i)
    shown.push(String(params[i]));
var answer = $.input(title, labels, shown);
if (!answer || answer.length == 0)
    $.exit();
var refuse = function (text) {
    $.message(text);
    $.exit();
};
// A comma is accepted as the decimal point; an empty field is no number.
var p = [];
for (var i = 0; i < labels.length; ++i) {
    var t = String(answer[i]).replace(",", ".").replace(/^\s+|\s+$/g, "");
    var v = t == "" ? NaN : Number(t);
    if (!isFinite(v))
        refuse("Неверное значение: " + labels[i]);
    p.push(v);
}
var position = p[0], diameter = p[1], cx = p[2], cy = p[3], z0 = p[4], depth = p[5];
var stepZ = p[6], d = p[7], speed = p[8], feedXY = p[9], feedZ = p[10], safeZ = p[11];
if (position != 1 && position != 2)
    refuse("Положение фрезы: 1 или 2.");
if (d <= 0 || diameter <= 0 || (position == 2 && diameter <= d))
    refuse("Диаметр фрезы и окружности должны быть больше нуля, внутри фреза меньше окружности.");
if (depth <= 0 || stepZ <= 0)
    refuse("Глубина и шаг по Z должны быть больше нуля.");
if (speed <= 0 || feedXY <= 0 || feedZ <= 0)
    refuse("Обороты и подачи должны быть больше нуля.");
if (safeZ <= z0)
    refuse("Безопасная высота должна быть выше верха заготовки.");
$.savevar(varName, p);

var sep = $.user.os == 1 ? "/" : "\\";
var home = String($.user.home_directory);
var path = home.charAt(home.length - 1) == sep ? home + fileName : home + sep + fileName;
var file = $.file.open(path, "w");
if (!file)
    refuse("Не удалось открыть файл " + path);

var num = function (v) {
    var s = v.toFixed(4).replace(/0+$/, "").replace(/\.$/, "");
    return s == "-0" ? "0" : s;
};
var xy = function (x, y) {
    return " X" + num(x) + " Y" + num(y);
};
var lines = [];
var out = function (line) {
    lines.push(line);
};
// Writes layer by layer, so that a fine step does not hold the whole program.
var flush = function () {
    if (lines.length > 0)
        file.write(lines.join("\n") + "\n");
    lines = [];
};
var lastFeed = -1;
var feed = function (f) {
    if (f == lastFeed)
        return "";
    lastFeed = f;
    return " F" + num(f);
};
// The last level lands on the exact depth.
var levels = Math.ceil(depth / stepZ - 1e-9);
var level = function (k) {
    return k < levels ? z0 - k * stepZ : z0 - depth;
};
var inside = position == 2;
var radius = inside ? (diameter - d) / 2 : (diameter + d) / 2;
// Climb milling with a clockwise spindle: clockwise around the outside,
// counter-clockwise inside.
var arc = inside ? "G3" : "G2";
var startX = cx - radius, startY = cy;
var pass = function () {
    out(arc + xy(cx + radius, cy) + " I" + num(radius) + " J0" + feed(feedXY));
    out(arc + xy(cx - radius, cy) + " I" + num(-radius) + " J0");
};
out("G17 G90 G21");
out("M3 S" + num(speed));
out("G0 Z" + num(safeZ));
out("G0" + xy(startX, startY));
for (var k = 1; k <= levels; ++k) {
    out("G1 Z" + num(level(k)) + feed(feedZ));
    pass();
    flush();
}
out("G0 Z" + num(safeZ));
out("M05");
out("M02");
flush();
file.close();
$.tasklist.add_task(path, true);
}
', 0, 1, '');
