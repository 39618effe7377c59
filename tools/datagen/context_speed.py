"""Contextual lookups rewritten to be applied faster, with the same glyphs and positions.

A shaper applies a chaining contextual lookup (GSUB 6, GPOS 8) at every glyph of a run: it tries
the lookup's subtables one after another until one matches, and each try checks the rule's
context glyph by glyph. The source font's stack ligatures are such lookups of hundreds of
subtables (one stack each, each calling a ligature lookup), its narrow vowel forms look back
and ahead over up to nine glyphs in nine subtables, and HarfBuzz spends most of a run's
shaping trying them where none matches. Three rewrites, each keeping what every glyph becomes:

1. Rule sets: consecutive subtables that name one glyph at each position of their context
   become one subtable of rules keyed by their first glyph (format 1). The shaper finds the
   rules of the glyph at hand with one coverage look-up instead of trying every subtable; the
   rules of one glyph keep their order, and a glyph's rules can only match where it stands, so
   the first rule that matches is the subtable that matched before.
2. Exceptions where they matter: a subtable without actions (an exception to the rules after
   it) is tried only at the glyphs that a later subtable covers. Elsewhere its match would only
   make the shaper pass over the rest of its input, where no subtable of the lookup can start,
   so the result is the same.
3. Guards: in front of a lookup's subtables, rules without actions (which the shaper takes as a
   match that changes nothing: it moves on by one glyph, as when no subtable matches) that
   match only where no subtable of the lookup can match, so that the shaper stops there at the
   guard instead of trying them all. A guard is a context of glyphs before or after the current
   one: glyphs that no rule expects next ("next" guard, made where the rules expect few glyphs
   next), and over a window as long as the longest rule, glyphs that no rule expects where its
   context ends ("window" guard). Each
   guard is checked to rule out every subtable that covers its first glyphs: some position of
   the guard and of the rule, counted the same way from the current glyph, must have no glyph
   in common.

Why positions count the same way: a guard's context is matched as a rule's context is (the
same lookup flags skip the same marks). Only characters that the shaper may skip or not
(default ignorables: the joiners) are skipped more readily in a context than in a rule's input
sequence; those are never in the fonts' code maps and are drawn by .notdef, which no rule and no
guard names, so a context skips them, and a rule's input either skips them too or fails there.
Where a guard matches, every rule therefore fails, whichever way it counts.
"""

import copy
from collections import namedtuple

from fontTools.otlLib import builder as otl
from fontTools.ttLib.tables import otTables as ot

# A rule of a contextual subtable as sets of glyph ids: the current glyph, the glyphs before it
# (nearest first) and the glyphs after it (the rest of the input, then the look-ahead).
Rule = namedtuple("Rule", "first back ahead")

# A guard pays when it saves at least this many tries of a subtable or rule at a glyph.
MIN_TRIES = 2


class Kind:
    """The names of one table's contextual subtables and rules."""

    def __init__(self, tag):
        pos = tag == "GPOS"
        self.lookup_type = 8 if pos else 6
        self.subtable = ot.ChainContextPos if pos else ot.ChainContextSubst
        self.rule_set = ot.ChainPosRuleSet if pos else ot.ChainSubRuleSet
        self.rule = ot.ChainPosRule if pos else ot.ChainSubRule
        self.records = "PosLookupRecord" if pos else "SubstLookupRecord"
        self.count = "PosCount" if pos else "SubstCount"
        self.sets = "ChainPosRuleSet" if pos else "ChainSubRuleSet"
        self.rules = "ChainPosRule" if pos else "ChainSubRule"


def faster(tag, table, glyph_order):
    """Rewrites the chaining contextual lookups of a GSUB or GPOS table (otTables) in place."""
    kind = Kind(tag)
    glyph_map = {name: number for number, name in enumerate(glyph_order)}
    every = frozenset(range(1, len(glyph_order)))  # glyph 0 (.notdef) is named by no guard
    for lookup in table.LookupList.Lookup:
        if lookup.LookupType == kind.lookup_type:
            subtables = rule_sets(kind, lookup.SubTable, glyph_map, glyph_order)
            subtables = exceptions_where_they_matter(kind, subtables, glyph_map)
            subtables = guards(kind, subtables, glyph_map, glyph_order, every) + subtables
            lookup.SubTable = subtables
            lookup.SubTableCount = len(subtables)


def single_glyphed(subtable):
    return subtable.Format == 3 and all(
        len(c.glyphs) == 1 for c in subtable.BacktrackCoverage + subtable.InputCoverage
        + subtable.LookAheadCoverage)


def rule_sets(kind, subtables, glyph_map, glyph_order):
    """The subtables with each run of single-glyphed ones made one subtable of rule sets."""
    out, run = [], []
    for subtable in subtables + [None]:
        if subtable is not None and single_glyphed(subtable):
            run.append(subtable)
            continue
        out += [keyed_by_first_glyph(kind, run, glyph_map, glyph_order)] if len(run) > 1 else run
        run = []
        if subtable is not None:
            out.append(subtable)
    return out


def keyed_by_first_glyph(kind, run, glyph_map, glyph_order):
    by_first = {}
    for subtable in run:
        rule = kind.rule()
        rule.Backtrack = [c.glyphs[0] for c in subtable.BacktrackCoverage]
        rule.BacktrackGlyphCount = len(rule.Backtrack)
        rule.Input = [c.glyphs[0] for c in subtable.InputCoverage[1:]]
        rule.InputGlyphCount = len(subtable.InputCoverage)
        rule.LookAhead = [c.glyphs[0] for c in subtable.LookAheadCoverage]
        rule.LookAheadGlyphCount = len(rule.LookAhead)
        setattr(rule, kind.records, getattr(subtable, kind.records))
        setattr(rule, kind.count, len(getattr(subtable, kind.records)))
        by_first.setdefault(glyph_map[subtable.InputCoverage[0].glyphs[0]], []).append(rule)
    keyed = kind.subtable()
    keyed.Format = 1
    keyed.Coverage = otl.buildCoverage([glyph_order[g] for g in by_first], glyph_map)
    rule_sets_ = []
    for name in keyed.Coverage.glyphs:
        rules = kind.rule_set()
        setattr(rules, kind.rules, by_first[glyph_map[name]])
        setattr(rules, kind.rules + "Count", len(by_first[glyph_map[name]]))
        rule_sets_.append(rules)
    setattr(keyed, kind.sets, rule_sets_)
    setattr(keyed, kind.sets + "Count", len(rule_sets_))
    return keyed


def first_glyphs(subtable):
    return subtable.InputCoverage[0].glyphs if subtable.Format == 3 else subtable.Coverage.glyphs


def exceptions_where_they_matter(kind, subtables, glyph_map):
    """The subtables with each one without actions tried only at glyphs that a later one
    covers, or left out where there are none; kept whole when the rest of its input holds a
    glyph that some subtable starts at."""
    starts = {g for s in subtables for g in first_glyphs(s)}
    out = []
    for number, subtable in enumerate(subtables):
        if subtable.Format == 3 and not getattr(subtable, kind.records) and \
                ".notdef" not in starts and \
                not any(set(c.glyphs) & starts for c in subtable.InputCoverage[1:]):
            later = {g for s in subtables[number + 1:] for g in first_glyphs(s)}
            kept = [g for g in subtable.InputCoverage[0].glyphs if g in later]
            if not kept:
                continue
            subtable = copy.deepcopy(subtable)
            subtable.InputCoverage[0] = otl.buildCoverage(kept, glyph_map)
        out.append(subtable)
    return out


def rules_of(kind, subtable, glyph_map):
    """The rules of a subtable, with the number of rules a shaper tries at each first glyph;
    None for a subtable of glyph classes (not rewritten, and never guarded)."""
    ids = lambda names: frozenset(glyph_map[n] for n in names)  # noqa: E731
    if subtable.Format == 3:
        inputs = [ids(c.glyphs) for c in subtable.InputCoverage]
        rule = Rule(inputs[0], tuple(ids(c.glyphs) for c in subtable.BacktrackCoverage),
                    tuple(inputs[1:]) + tuple(ids(c.glyphs) for c in subtable.LookAheadCoverage))
        return [rule], {g: 1 for g in rule.first}
    if subtable.Format == 1:
        rules, tries = [], {}
        for name, rule_set in zip(subtable.Coverage.glyphs, getattr(subtable, kind.sets)):
            for rule in getattr(rule_set, kind.rules):
                rules.append(Rule(frozenset([glyph_map[name]]),
                                  tuple(frozenset([glyph_map[n]]) for n in rule.Backtrack),
                                  tuple(frozenset([glyph_map[n]]) for n in rule.Input
                                        + rule.LookAhead)))
            tries[glyph_map[name]] = len(getattr(rule_set, kind.rules))
        return rules, tries
    return None


def next_glyph(sides):
    """A guard side of one position: glyphs that no rule expects next to the current one."""
    return (frozenset().union(*(side[0] for side in sides)),)


def window(sides):
    """A guard side as long as the longest rule: at each position the glyphs that no rule
    whose context ends there expects."""
    length = max(len(side) for side in sides)
    return tuple(frozenset().union(*(side[i] for side in sides if len(side) == i + 1))
                 for i in range(length))


def rules_out(guard_back, guard_ahead, rule):
    """Whether the guard (sides as sets of glyphs that it does NOT take) cannot match where the
    rule matches: some position that both name holds no glyph that both take."""
    return any(rule_side[i] <= excluded[i]
               for excluded, rule_side in ((guard_back, rule.back), (guard_ahead, rule.ahead))
               for i in range(min(len(excluded), len(rule_side))))


def guards(kind, subtables, glyph_map, glyph_order, every):
    """Guard subtables to put in front of the lookup's subtables (see the module's text)."""
    analysed = [rules_of(kind, s, glyph_map) for s in subtables]
    covering = {}  # glyph -> the subtables covering it, and the tries there
    unknown = set()
    for number, (subtable, found) in enumerate(zip(subtables, analysed)):
        if found is None:
            unknown.update(glyph_map[n] for n in subtable.Coverage.glyphs)
            continue
        for glyph, tries in found[1].items():
            covering.setdefault(glyph, []).append((number, tries))
    if any(0 in part for found in analysed if found for rule in found[0]
           for part in (rule.first,) + rule.back + rule.ahead):
        return []  # a rule that names .notdef: joiners might count differently
    groups = {}  # subtables covering a glyph -> those glyphs, where a guard pays
    for glyph, found in covering.items():
        if glyph not in unknown and sum(tries for _, tries in found) >= MIN_TRIES:
            groups.setdefault(tuple(n for n, _ in found), set()).add(glyph)
    made = []
    for numbers, firsts in sorted(groups.items(), key=lambda item: min(item[1])):
        rules = [r for n in numbers for r in analysed[n][0] if r.first & firsts]
        made += [(firsts, back, ahead)
                 for back, ahead in guard_sides(rules, len(glyph_order))]
    # The one-position guards first: they cost least to try. A guard that takes no glyph at
    # some position would never match.
    made.sort(key=lambda guard: len(guard[1]) + len(guard[2]))
    return [guard_subtable(kind, firsts, back, ahead, glyph_map, glyph_order, every)
            for firsts, back, ahead in made
            if all(every - excluded for excluded in back + ahead)]


def guard_sides(rules, glyph_count):
    """(back, ahead) of the guards for these rules, each side as the glyphs it excludes. On a
    side that every rule has, a "window" guard, and before it a "next" guard where the rules
    expect few glyphs next (elsewhere it would seldom match)."""
    found = []
    for side in ("back", "ahead"):
        sides = [getattr(r, side) for r in rules]
        if all(sides):
            near = next_glyph(sides)
            for excluded in ([near] if len(near[0]) <= glyph_count // 2 else []) + [window(sides)]:
                guard = ((), excluded) if side == "ahead" else (excluded, ())
                if guard not in found:
                    found.append(guard)
    if not found and all(r.back or r.ahead for r in rules):
        found.append((window([r.back for r in rules if r.back]),
                      window([r.ahead for r in rules if r.ahead])))
    for back, ahead in found:
        assert all(rules_out(back, ahead, r) for r in rules), "a guard would hide a rule"
    return found


def guard_subtable(kind, firsts, back, ahead, glyph_map, glyph_order, every):
    def coverage(glyphs):
        return otl.buildCoverage([glyph_order[g] for g in sorted(glyphs)], glyph_map)

    guard = kind.subtable()
    guard.Format = 3
    guard.BacktrackCoverage = [coverage(every - excluded) for excluded in back]
    guard.BacktrackGlyphCount = len(back)
    guard.InputCoverage = [coverage(firsts)]
    guard.InputGlyphCount = 1
    guard.LookAheadCoverage = [coverage(every - excluded) for excluded in ahead]
    guard.LookAheadGlyphCount = len(ahead)
    setattr(guard, kind.records, [])
    setattr(guard, kind.count, 0)
    return guard
