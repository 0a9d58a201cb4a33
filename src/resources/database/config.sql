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
    VALUES (1, '', '{62e638e5-f3b3-4d84-9ce8-e79a350c7579}', 'ПРМ.ВЫБ', 0, 'Макрос для фрезеровки прямоугольной выборки', 'var params = $.readvar("RECT_FRAME_MILL_PARAMS");
if (!params)
    params = [1, 1, 100, 100, 10, 0, 0, 0, 6, 40, 2, 18000, 2000, 200, 20];

var answer = $.input("ПРМ.ВЫБ", params);
if (!answer)
    $.exit();
$.savevar("RECT_FRAME_MILL_PARAMS", answer);

var path = "rect_frame_mill.gcode";
var file = $.file.open(path, "w");
if (!file)
    $.exit();
file.write("G17 G90 G21\n");
file.write("M05\nM02\n");
file.close();
$.tasklist.add_task(path, true);
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (2, '', '{141f157f-7bee-410b-ad78-549dae8ff4c3}', 'КРГ.ВЫБ.', 1, 'Макрос для фрезеровки круглой выборки', 'var params = $.readvar("ROUND_FRAME_MILL_PARAMS");
if (!params)
    params = [1, 100, 0, 0, 0, 10, 2, 6, 50, 18000, 2000, 200, 20];

var answer = $.input("КРГ.ВЫБ.", params);
if (!answer)
    $.exit();
$.savevar("ROUND_FRAME_MILL_PARAMS", answer);

var path = "round_frame_mill.gcode";
var file = $.file.open(path, "w");
if (!file)
    $.exit();
file.write("G17 G90 G21\n");
file.write("M05\nM02\n");
file.close();
$.tasklist.add_task(path, true);
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (3, '', '{bdb6b2b4-04e2-4b25-b4c3-3bdffe4bfa5d}', 'ПРМ.КОН.', 2, 'Макрос для фрезеровки контура прямоугольной формы', 'var params = $.readvar("RECT_PROFILE_MILL_PARAMS");
if (!params)
    params = [1, 100, 100, 10, 0, 0, 0, 6, 2, 18000, 2000, 200, 20];

var answer = $.input("ПРМ.КОН.", params);
if (!answer)
    $.exit();
$.savevar("RECT_PROFILE_MILL_PARAMS", answer);

var path = "rect_profile_mill.gcode";
var file = $.file.open(path, "w");
if (!file)
    $.exit();
file.write("G17 G90 G21\n");
file.write("M05\nM02\n");
file.close();
$.tasklist.add_task(path, true);
', 0, 1, '');

INSERT INTO macros (id, controller_id, uuid, name, "index", description, script, hidden, show, hot_key)
    VALUES (4, '', '{ed5fc1b1-255f-4337-b4ad-7ccf5836c2c3}', 'КРГ.КОН.', 3, 'Макрос для фрезеровки контура круглой формы', 'var params = $.readvar("ROUND_PROFILE_MILL_PARAMS");
if (!params)
    params = [1, 100, 0, 0, 0, 10, 2, 6, 18000, 2000, 200, 20];

var answer = $.input("КРГ.КОН.", params);
if (!answer)
    $.exit();
$.savevar("ROUND_PROFILE_MILL_PARAMS", answer);

var path = "round_profile_mill.gcode";
var file = $.file.open(path, "w");
if (!file)
    $.exit();
file.write("G17 G90 G21\n");
file.write("M05\nM02\n");
file.close();
$.tasklist.add_task(path, true);
', 0, 1, '');
