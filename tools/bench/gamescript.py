"""Game scripts for the benchmark, each with the same program in C for the C compiler.

A script is a unit, a platoon or a mission the way the game's own scripts look:
constants, members (ints, int arrays, objects, an enumeration), states that
switch between each other with delays, the class's events, helper functions,
user commands with buttons, descriptions and priorities, translate-key strings
and calls of the built-in API. The C program has the same routines, the same
statements and the same literals; built-in calls become calls of extern
functions, members become globals.
"""
import random

# Translate keys that the scripts use; the language file holds them first
# (language_entries), the rest of its entries are the game's other texts.
KEY_KINDS = ["UnitName", "Briefing", "Goal", "Console", "Message", "Button", "Command",
             "Wave", "Track", "Research"]
KEYS_PER_KIND = 150
# Keys that only the index file beside the compiler knows.
INDEX_KEYS = ["translateScriptNote%03d" % i for i in range(200)]


def key(kind, i):
    return "translate%s%03d" % (kind, i % KEYS_PER_KIND)


def language_entries(n):
    """The names and texts of a language file of n entries, script keys first."""
    rng = random.Random(20000)
    words = ("the base enemy units platoon commander mission attack north bridge river "
             "supply convoy resources harvester laser shield research center defend "
             "destroy escort reach point before night falls our forces").split()
    names = [key(k, i) for k in KEY_KINDS for i in range(KEYS_PER_KIND)]
    i = 0
    while len(names) < n:
        names.append("translate%s%05d" % (["Text", "Menu", "Tip", "Unit", "Hint"][i % 5], i))
        i += 1
    out = []
    for name in names[:n]:
        text = " ".join(rng.choice(words) for _ in range(rng.randint(3, 14)))
        out.append((name, text.capitalize() + "."))
    return out


# The built-in API the scripts call, by class: (return, name, parameter types);
# types are "int", "string", "void" and class names.
ROOT_CALLS = [("int", "Rand", ["int"]), ("int", "Distance", ["int"] * 4),
              ("int", "TraceD", ["int"]), ("int", "Trace", ["string"])]
UNIT_SELF = [
    ("int", "GetLocationX", []), ("int", "GetLocationY", []), ("int", "GetLocationZ", []),
    ("int", "GetHP", []), ("int", "GetMaxHP", []), ("int", "IsMoving", []),
    ("int", "IsLive", []), ("int", "GetSideColor", []), ("int", "GetAlphaAngle", []),
    ("int", "DistanceTo", ["int", "int"]), ("int", "IsFreePoint", ["int"] * 3),
    ("int", "GetTargetsCount", []), ("int", "FindArtefact", ["int"]), ("int", "IsOnGround", []),
    ("int", "GetMoveLocationX", []), ("int", "GetMoveLocationY", []),
    ("void", "CallMoveToPoint", ["int"] * 3), ("void", "CallStopMoving", []),
    ("void", "CallTurnToAngle", ["int"]), ("void", "SetLightsMode", ["int"]),
    ("void", "BuildTargetsArray", ["int"] * 3), ("void", "SortFoundTargetsArray", []),
    ("void", "EndEnumTargetsArray", []), ("void", "MessageTalk", ["int"]),
    ("void", "NextCommand", ["int"]), ("void", "CallMoveOneField", ["int"] * 3),
    ("void", "SetUnitName", ["string"]), ("unit", "FindClosestEnemy", []),
    ("unit", "GetNextTarget", []), ("unit", "FindClosestEnemyEx", ["int"]),
]
UNIT_OF_OBJECT = [("int", "GetHP", []), ("int", "GetLocationX", []), ("int", "GetLocationY", []),
                  ("int", "GetLocationZ", []), ("int", "IsLive", []), ("int", "GetSideColor", []),
                  ("int", "IsMoving", []), ("int", "DistanceTo", ["int", "int"])]
PLATOON_SELF = [
    ("int", "GetUnitsCount", []), ("int", "GetLocationX", []), ("int", "GetLocationY", []),
    ("int", "GetLocationZ", []), ("int", "IsMoving", []), ("int", "GetSideColor", []),
    ("int", "DistanceTo", ["int", "int"]), ("int", "GetCannonsCount", ["int"]),
    ("int", "GetType", []), ("int", "GetTargetsCount", ["int"]),
    ("void", "CallMoveToPoint", ["int"] * 3), ("void", "CallStopMoving", []),
    ("void", "SetLeader", ["int"]), ("void", "KeepFormation", ["int"]), ("void", "Turn", ["int"]),
    ("void", "SetLightsMode", ["int", "int"]), ("void", "SendSupplyRequest", ["int"]),
    ("void", "BuildTargetsArray", ["int"] * 4), ("void", "EndEnumTargetsArray", ["int"]),
]
MISSION_SELF = [
    ("int", "GetMissionTime", []), ("int", "GetWorldNum", []), ("int", "GetLeft", []),
    ("int", "GetTop", []), ("int", "GetRight", []), ("int", "GetBottom", []),
    ("int", "GetGoalState", ["int"]), ("int", "IsGoalEnabled", ["int"]),
    ("int", "PointExist", ["int"]), ("int", "GetPointX", ["int"]), ("int", "GetPointY", ["int"]),
    ("int", "GetDifficultyLevel", []),
    ("void", "SetTimer", ["int", "int"]), ("void", "EnableGoal", ["int", "int"]),
    ("void", "SetGoalState", ["int", "int"]), ("void", "EnableNextMission", ["int", "int"]),
    ("void", "ShowArea", ["int"] * 6), ("void", "HideArea", ["int"] * 5),
    ("void", "Meteor", ["int"] * 3), ("void", "EnableEndMissionButton", ["int", "int"]),
    ("void", "EnableMissionGoalsButton", ["int"]), ("void", "SetTime", ["int"]),
    ("void", "RegisterGoal", ["int", "string"]), ("void", "AddBriefing", ["string", "int"]),
    ("void", "SetConsoleText", ["string"]), ("void", "SetConsoleText", ["string", "int"]),
    ("void", "MessageBox", ["string"]), ("void", "PlayWave", ["string"]),
    ("void", "PlayTrack", ["string"]), ("player", "GetPlayer", ["int"]),
]
PLAYER_OF_OBJECT = [
    ("int", "GetMoney", []), ("void", "SetMoney", ["int"]), ("void", "AddMoney", ["int"]),
    ("void", "EnableAI", ["int"]), ("int", "GetNumberOfUnits", []),
    ("int", "GetNumberOfBuildings", []), ("int", "IsAlive", []), ("int", "GetRace", []),
    ("void", "SetName", ["string"]), ("void", "EnableResearch", ["string", "int"]),
    ("void", "EnableBuilding", ["string", "int"]), ("int", "GetScriptData", ["int"]),
    ("void", "SetScriptData", ["int", "int"]),
]
# Which key kind a string parameter of a call takes.
STRING_KIND = {"SetUnitName": "UnitName", "Trace": "Message", "RegisterGoal": "Goal",
               "AddBriefing": "Briefing", "SetConsoleText": "Console", "MessageBox": "Message",
               "PlayWave": "Wave", "PlayTrack": "Track", "SetName": "UnitName",
               "EnableResearch": "Research", "EnableBuilding": "Research"}
# Events: (return, name, parameter types).
UNIT_EVENTS = [("int", "OnHit", []), ("int", "OnCannonLowAmmo", ["int"]),
               ("int", "OnCannonNoAmmo", ["int"]), ("int", "OnCannonFoundTarget", ["int", "unit"]),
               ("int", "OnCannonEndFire", ["int", "int"]),
               ("int", "OnFreezeForSupplyOrRepair", ["int"]),
               ("int", "OnTransportedToNewWorld", []), ("int", "OnConvertedToNewPlayer", []),
               ("int", "OnKilledSupplyCenterBuilding", [])]
MISSION_EVENTS = ([("void", "Timer%d" % i, []) for i in range(8)] +
                  [("int", "UnitDestroyed", ["unit"]), ("int", "BuildingDestroyed", ["unit"]),
                   ("int", "EndMission", []), ("int", "Artefact", ["int", "player"]),
                   ("int", "RemoveResources", []), ("int", "RemoveUnits", [])] +
                  [("int", "CustomEvent%d" % i, ["int"] * 4) for i in range(8)])
# Commands: (name, parameter types).
OBJECT_COMMANDS = ([("Stop", []), ("Move", ["int"] * 3), ("Attack", ["unit"]),
                    ("Patrol", ["int"] * 3), ("HoldPosition", []), ("Escort", ["unit"]),
                    ("SetLights", ["int"]), ("SetAttackMode", ["int"])] +
                   [("UserNoParam%d" % i, []) for i in range(10)] +
                   [("UserOneParam%d" % i, ["int"]) for i in range(10)] +
                   [("UserObject%d" % i, ["unit"]) for i in range(10)] +
                   [("UserPoint%d" % i, ["int"] * 3) for i in range(10)])
MISSION_COMMANDS = [("Initialize", []), ("Uninitialize", [])] + [
    ("Combo%d" % i, ["int"]) for i in range(1, 7)]
# Named constants of the built-in API, with their values (the C side uses the value).
CONSTANTS = {
    "unit": {"findTargetAnyUnit": 15, "findTargetWaterUnit": 1, "findEnemyUnit": 1,
             "findNearestUnit": 1, "cannonTypeElectric": 2, "buildingFactory": 6,
             "buildingRefinery": 10},
    "platoon": {"findTargetAnyUnit": 15, "findEnemyUnit": 1, "findNearestUnit": 1,
                "cannonTypeAutoRocket": 6},
    "mission": {"goalAchieved": 1, "goalNotAchieved": 0, "goalFailed": 2,
                "aiEnabled": 1048576, "buildingFactory": 6, "commandStop": 5, "unitMiner": 256},
}
CLASSES = {
    "unit": (UNIT_SELF, UNIT_EVENTS, OBJECT_COMMANDS),
    "platoon": (PLATOON_SELF, [], OBJECT_COMMANDS),
    "mission": (MISSION_SELF, MISSION_EVENTS, MISSION_COMMANDS),
}
OBJECT_CALLS = {"unit": UNIT_OF_OBJECT, "player": PLAYER_OF_OBJECT}
CTYPE = {"int": "int", "string": "const char*", "void": "void"}


def ctype(t):
    return CTYPE.get(t, "void*")


class Script:
    """One script and its C twin, written line by line."""

    def __init__(self, rng, cls, serial):
        self.rng, self.cls, self.serial = rng, cls, serial
        self.calls, self.events, self.commands = CLASSES[cls]
        self.src, self.c, self.protos = [], [], {}
        self.consts = {}
        self.ints, self.arrays, self.objects = [], [], []  # members: names; objects (name, class)
        self.states, self.functions = [], []  # functions: (name, parameter count)
        self.defined = []
        self.enum = None

    # Text of both sides -------------------------------------------------------
    def line(self, depth, src, c=None):
        self.src.append("    " * depth + src)
        self.c.append("    " * depth + (src if c is None else c))

    def text(self, kind):
        """A quoted translate key, now and then one that only the index file knows or
        a plain text that neither knows (the compiler warns about it)."""
        r = self.rng.random()
        if r < 0.04:
            t = self.rng.choice(INDEX_KEYS)
        elif r < 0.06:
            t = "Debug note %d" % self.rng.randint(1, 99)
        else:
            t = key(kind, self.rng.randrange(KEYS_PER_KIND))
        return '"%s"' % t

    # Expressions: (script, C) pairs ------------------------------------------
    def call(self, ret, name, params, recv=None, recv_cls=None):
        args = [self.arg(t, name) for t in params]
        sig = "".join(t[0] for t in params)
        cname = ("%s_%s_%s" % (recv_cls, name, sig)) if recv else ("%s_%s" % (name, sig))
        cparams = (["void*"] if recv else []) + [ctype(t) for t in params]
        self.protos[cname] = "extern %s %s(%s);" % (ctype(ret), cname,
                                                   ", ".join(cparams) or "void")
        s = "%s(%s)" % (name, ", ".join(a for a, _ in args))
        c = "%s(%s)" % (cname, ", ".join(([recv] if recv else []) + [b for _, b in args]))
        return (recv + "." + s if recv else s), c

    def arg(self, t, fname):
        if t == "string":
            s = self.text(STRING_KIND.get(fname, "Message"))
            return s, s
        if t == "int":
            return self.expr(1)
        return "null", "0"

    def pick_call(self, want):
        """A call of the class's own API or of a member object's, returning `want`
        ("int", "void", or a class name), or None."""
        own = [f for f in self.calls + ROOT_CALLS if f[0] == want]
        objs = [(o, oc, f) for o, oc in self.objects for f in OBJECT_CALLS.get(oc, []) if f[0] == want]
        if objs and (not own or self.rng.random() < 0.3):
            o, oc, f = self.rng.choice(objs)
            return self.call(f[0], f[1], f[2], o, oc)
        if own:
            f = self.rng.choice(own)
            return self.call(*f)
        return None

    def expr(self, depth, scope=()):
        rng = self.rng
        r = rng.random()
        names = list(scope) + self.ints
        if depth > 2 or r < 0.3:
            if names and rng.random() < 0.6:
                v = rng.choice(names)
                return v, v
            if self.consts and rng.random() < 0.3:
                k = rng.choice(list(self.consts))
                return k, k
            n = str(rng.randint(0, 500))
            return n, n
        if r < 0.55:
            return self.pick_call("int")
        if r < 0.65 and self.arrays and names:
            a, i = rng.choice(self.arrays), rng.choice(names)
            s = "%s[(%s %% 16)]" % (a, i)
            return s, s
        if r < 0.72 and self.functions:
            name, n = rng.choice(self.functions)
            args = [self.expr(depth + 1, scope) for _ in range(n)]
            return ("%s(%s)" % (name, ", ".join(a for a, _ in args)),
                    "fn_%s(%s)" % (name, ", ".join(b for _, b in args)))
        a, b = self.expr(depth + 1, scope), self.expr(depth + 1, scope)
        op = rng.choice(["+", "-", "*", "+", "-"])
        if rng.random() < 0.15:
            op, b = rng.choice(["/", "%"]), (str(rng.randint(2, 9)),) * 2
        return "(%s %s %s)" % (a[0], op, b[0]), "(%s %s %s)" % (a[1], op, b[1])

    def cond(self, scope):
        rng = self.rng
        if self.objects and rng.random() < 0.15:
            o = rng.choice(self.objects)[0]
            return "%s != null" % o, "%s != 0" % o
        a, b = self.expr(1, scope), self.expr(2, scope)
        op = rng.choice(["<", ">", "==", "!=", "<=", ">="])
        s, c = "%s %s %s" % (a[0], op, b[0]), "%s %s %s" % (a[1], op, b[1])
        if rng.random() < 0.25:
            x = self.expr(2, scope)
            j = rng.choice(["&&", "||"])
            s, c = "%s %s %s > 0" % (s, j, x[0]), "%s %s %s > 0" % (c, j, x[1])
        elif rng.random() < 0.1:
            s, c = "!(%s)" % s, "!(%s)" % c
        return s, c

    # Statements -----------------------------------------------------------
    def statements(self, depth, scope, count, routine, nest=0):
        for _ in range(count):
            self.statement(depth, scope, routine, nest)

    def statement(self, depth, scope, routine, nest):
        rng = self.rng
        r = rng.random()
        targets = list(scope) + self.ints
        if r < 0.25 and targets:
            v = rng.choice(targets)
            e = self.expr(0, scope)
            self.line(depth, "%s = %s;" % (v, e[0]), "%s = %s;" % (v, e[1]))
        elif r < 0.45:
            want = "void"
            if self.objects and rng.random() < 0.3:
                o, oc = rng.choice(self.objects)
                got = self.pick_call(oc) if any(f[0] == oc for f in self.calls) else None
                if got:
                    self.line(depth, "%s = %s;" % (o, got[0]), "%s = %s;" % (o, got[1]))
                    return
            got = self.pick_call(want)
            self.line(depth, got[0] + ";", got[1] + ";")
        elif r < 0.52 and self.arrays and scope:
            a, i = rng.choice(self.arrays), rng.choice(list(scope))
            e = self.expr(1, scope)
            self.line(depth, "%s[(%s %% 16)] = %s;" % (a, i, e[0]), "%s[(%s %% 16)] = %s;" % (a, i, e[1]))
        elif r < 0.68 and nest < 4:
            c = self.cond(scope)
            self.line(depth, "if (%s)" % c[0], "if (%s)" % c[1])
            self.block(depth, scope, routine, nest)
            if rng.random() < 0.4:
                self.line(depth, "else")
                self.block(depth, scope, routine, nest)
        elif r < 0.76 and nest < 3 and "i" in scope:
            n = rng.randint(2, 8)
            self.line(depth, "for (i = 0; i < %d; i = i + 1)" % n)
            self.block(depth, scope, routine, nest)
        elif r < 0.82 and nest < 3 and "k" in scope:
            self.line(depth, "k = %d;" % rng.randint(3, 9))
            self.line(depth, "while (k > 0)")
            self.line(depth, "{")
            self.statements(depth + 1, scope, rng.randint(1, 3), routine, nest + 1)
            self.line(depth + 1, "k = k - 1;")
            self.line(depth, "}")
        elif r < 0.88 and routine in ("state", "command") and self.defined:
            # A state statement names only a state whose body has begun.
            s = rng.choice(self.defined)
            self.line(depth, "state %s;" % s, "g_state = state_index_%s;" % s)
        elif r < 0.93 and routine == "state" and self.states and nest > 0:
            s, d = rng.choice(self.states), rng.randint(1, 100)
            self.line(depth, "return %s, %d;" % (s, d),
                      "{ g_state = state_index_%s; return %d; }" % (s, d))
        else:
            got = self.pick_call("void") if rng.random() < 0.6 else self.call(*ROOT_CALLS[3])
            self.line(depth, got[0] + ";", got[1] + ";")

    def block(self, depth, scope, routine, nest):
        self.line(depth, "{")
        self.statements(depth + 1, scope, self.rng.randint(1, 3), routine, nest + 1)
        self.line(depth, "}")

    # Routines -------------------------------------------------------------
    def params(self, types):
        names = ["p%d" % i for i in range(len(types))]
        src = ", ".join("%s %s" % (t, n) for t, n in zip(types, names))
        c = ", ".join("%s %s" % (ctype(t), n) for t, n in zip(types, names)) or "void"
        return names, [n for t, n in zip(types, names) if t == "int"], src, c

    def body(self, scope_ints, routine, size):
        self.line(1, "{")
        self.line(2, "int i;", "int i = 0;")
        self.line(2, "int k;", "int k = 0;")
        self.statements(2, ["i", "k"] + scope_ints, size, routine)

    def function(self, size):
        name = "Helper%d" % len(self.functions)
        n = self.rng.randint(0, 3)
        _, ints, src, c = self.params(["int"] * n)
        self.line(1, "function int %s(%s)" % (name, src), "int fn_%s(%s)" % (name, c))
        self.body(ints, "function", size)
        self.functions.append((name, n))
        e = self.expr(1, ["i", "k"] + ints)
        self.line(2, "return %s;" % e[0], "return %s;" % e[1])
        self.line(1, "}")

    def state(self, name, size):
        self.defined.append(name)
        self.line(1, "state %s" % name, "int state_%s(void)" % name)
        self.body([], "state", size)
        nxt, d = self.rng.choice(self.states), self.rng.randint(1, 200)
        self.line(2, "return %s, %d;" % (nxt, d), "g_state = state_index_%s;" % nxt)
        self.c.append("        return %d;" % d)
        self.line(1, "}")

    def event(self, ev, size):
        ret, name, types = ev
        _, ints, src, c = self.params(types)
        self.line(1, "event %s(%s)" % (name, src), "%s event_%s(%s)" % (ctype(ret), name, c))
        self.body(ints, "event", size)
        if ret == "int":
            e = self.expr(1, ["i", "k"] + ints)
            self.line(2, "return %s;" % e[0], "return %s;" % e[1])
        self.line(1, "}")

    def command(self, cmd, size):
        name, types = cmd
        _, ints, src, c = self.params(types)
        head, opts = "command %s(%s)" % (name, src), []
        rng = self.rng
        if self.enum and rng.random() < 0.3:
            head += " button %s" % self.enum
            opts.append("0")
        else:
            b = self.text("Button")
            head += " button %s" % b
            opts.append(b)
        d = self.text("Command")
        head += " description %s" % d
        p = rng.randint(0, 255)
        head += " priority %d" % p
        if rng.random() < 0.3:
            head += " hotkey"
        self.line(1, head, "static const struct command_info info_%s = { %s, %s, %d };"
                  % (name, opts[0] if opts[0] != "0" else "0", d, p))
        self.c.append("int command_%s(%s)" % (name, c))
        self.body(ints, "command", size)
        self.c.append("        return 0;")
        self.line(1, "}")

    # The whole script -------------------------------------------------------
    def write(self, lines):
        """The script of about `lines` lines: a small one has fewer sections and
        shorter routines, a long one more states and helpers."""
        rng, cls = self.rng, self.cls
        self.line(0, "// %s script %d, generated for the benchmark" % (cls, self.serial))
        name = self.text("UnitName")
        self.line(0, "%s %s" % (cls, name), "static const char* class_name = %s;" % name)
        self.c.append("struct command_info { const char* button; const char* description; int priority; };")
        self.c.append("static int g_state;")
        self.line(0, "{", "/* { */")
        if lines >= 40:
            self.consts = {"limit%d" % i: rng.randint(1, 900) for i in range(rng.randint(1, 4))}
            self.line(1, "consts", "/* consts */")
            self.line(1, "{", "/* consts */")
            for k, v in self.consts.items():
                self.line(2, "%s = %d;" % (k, v), "#define %s %d" % (k, v))
            self.line(1, "}", "/* end consts */")
        for k, v in CONSTANTS[cls].items():
            self.c.append("#define %s %d" % (k, v))
        self.consts.update(CONSTANTS[cls])
        self.ints = ["count%d" % i for i in range(rng.randint(1, 2 if lines < 60 else 5))]
        for v in self.ints:
            self.line(1, "int %s;" % v, "static int %s;" % v)
        if lines >= 60 and rng.random() < 0.7:
            self.arrays = ["points"]
            self.line(1, "int points[];", "static int points[16];")
        kinds = {"unit": ["unit"], "platoon": ["unit"], "mission": ["player", "player", "unit"]}[cls]
        for i, oc in enumerate(kinds[:rng.randint(1, len(kinds)) if lines >= 40 else 1]):
            self.objects.append(("%s%d" % (oc, i), oc))
            self.line(1, "%s %s%d;" % (oc, oc, i), "static void* %s%d;" % (oc, i))
        if cls != "mission" and lines >= 100 and rng.random() < 0.5:
            self.enum = "mode"
            self.line(1, "enum mode", "static int mode;")
            self.line(1, "{", "static const char* mode_items[] = {")
            for _ in range(rng.randint(1, 3)):
                self.line(2, "%s," % self.text("Button"))
            self.line(2, "multi:", "/* multi */")
            self.line(2, self.text("Button"))
            self.line(1, "}", "};")
        self.line(0, "")
        names = {"unit": ["Start", "Patrol", "Attack", "Retreat", "Guard", "Wait"],
                 "platoon": ["Gather", "Move", "Attack", "Hold", "Regroup"],
                 "mission": ["Initialize", "Briefing", "Battle", "Reinforce", "Victory"]}[cls]
        # The plan: routines of about 25 lines (a statement is about two), so that
        # a long script has many states and helpers rather than long bodies.
        budget = max(6, lines - len(self.src) - 1)
        count = max(1, budget // 25)
        per = max(1, min(10, (budget // count - 5) // 2))
        events = list(self.events)
        rng.shuffle(events)
        events = events[:min(len(events), rng.randint(0, max(0, count // 4)))]
        commands = list(self.commands)
        rng.shuffle(commands)
        commands = commands[:min(len(commands), max(1 if budget >= 20 else 0, count // 5))]
        states = max(1, min(count - len(events) - len(commands), max(2, count * 2 // 5)))
        helpers = max(0, count - states - len(events) - len(commands))
        self.states = names[:min(states, len(names))]
        if lines >= 60:
            # The first states are named before their bodies, as the game's scripts do.
            for s in self.states:
                self.line(1, "state %s;" % s, "enum { state_index_%s = %d };" % (s, names.index(s)))
        else:
            for s in self.states:
                self.c.append("enum { state_index_%s = %d };" % (s, names.index(s)))
            # Undeclared states exist from their bodies on: only those may be named.
            self.states, declared = [], self.states
        proto_at = len(self.c)
        routines = [count]

        def size():
            # Statements for the next routine: the lines left shared among the
            # routines left (a statement comes to about three lines with its blocks).
            left = max(0, lines - len(self.src)) // max(1, routines[0])
            routines[0] = max(1, routines[0] - 1)
            return max(1, min(per, (left - 5) // 3) + rng.randint(-1, 1))
        # Helpers stand between the states, the events and the commands.
        share = [helpers * 2 // 5, helpers // 5]
        share.append(helpers - sum(share))
        if helpers:
            self.function(size())
            share[0] -= 1 if share[0] else 0
        for i in range(states):
            if lines < 60:
                self.states.append(declared[i])
            elif i >= len(self.states):
                # Phases beyond the named states, declared by their bodies.
                s = "Phase%d" % i
                self.c.append("enum { state_index_%s = %d };" % (s, i))
                self.states.append(s)
            self.state(self.states[i], size())
            if share[0] and rng.random() < share[0] / max(1, states - i):
                self.function(size())
                share[0] -= 1
        for _ in range(share[0]):
            self.function(size())
        for i, ev in enumerate(events):
            self.event(ev, size())
        for _ in range(share[1]):
            self.function(size())
        for i, cmd in enumerate(commands):
            self.command(cmd, size())
            while share[2] and rng.random() < 0.5:
                self.function(size())
                share[2] -= 1
        for _ in range(share[2]):
            self.function(size())
        self.line(0, "}", "/* } */")
        protos = sorted(self.protos.values()) + ["int fn_%s(%s);" % (n, ", ".join(["int"] * k) or "void")
                                                for n, k in self.functions]
        self.c[proto_at:proto_at] = protos
        return "\n".join(self.src) + "\n", "\n".join(self.c) + "\n"


def script(seed, cls, lines, serial=0):
    """A script of class cls of about `lines` lines and its C twin."""
    return Script(random.Random(seed), cls, serial).write(lines)
