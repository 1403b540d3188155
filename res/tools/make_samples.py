#!/usr/bin/env python3
"""Writes the sample code sets of res/samples/: five small import files with made-up codes, so that a
new user can try charge capture before loading a real code set. Every code text and description here
is our own invention (CPT-like "X1001", ICD-9-like "Y01.1", E/M-like "E101"); none comes from a
published code book.

Run by hand: python3 res/tools/make_samples.py [output folder]. The output is the same on every run;
the XML files live in the repository, so the build never needs Python.

Layout of master-drilldown.xml (CODE table, ids as stored):
  1              header row (TYPE 0); its p is the first id after the procedure region
  2 ...          categories (TYPE 1) in pre-order: a category with sub-categories has its first
                 child at its own id + 1; siblings are chained by n, the last of each chain has n -1.
                 A leaf category is followed by its codes (TYPE 2), each followed by its
                 cross-reference rows (TYPE 3, s1 the id of an ICD-9-like row); a code's n is the id
                 of its last cross-reference row. A leaf whose block of codes would cross a
                 multiple of 193 starts its codes at that multiple (see BUCKETS).
  head p ...     the ICD-9-like rows (TYPE 2, p = n = -1), outside every category's code range.
The other four files are flat or grouped lists with positive ids (the program stores them negated):
groups (TYPE 1) chained by n from id 2, the last with n 0; a group's members (TYPE 2) from its id + 1,
chained by n, the last with n 0.
"""

import os
import sys

# The bucket count of a code map holding one category's codes.
BUCKETS = 193

# ICD-9-like diagnoses: (code text, description).
ICD9 = [
    # Skin
    ("Y01.1", "Open wound of scalp, without complication"),
    ("Y01.2", "Open wound of face, without complication"),
    ("Y01.3", "Open wound of hand, without complication"),
    ("Y01.4", "Open wound of forearm, without complication"),
    ("Y01.5", "Open wound of lower leg, without complication"),
    ("Y01.6", "Open wound of foot, without complication"),
    ("Y01.7", "Open wound, infected"),
    ("Y02.1", "Abscess of skin, trunk"),
    ("Y02.2", "Abscess of skin, limb"),
    ("Y02.3", "Cellulitis of finger"),
    ("Y02.4", "Cellulitis of lower leg"),
    ("Y02.5", "Infected cyst of skin"),
    ("Y02.6", "Ingrown nail with infection"),
    ("Y03.1", "Benign growth of skin, face"),
    ("Y03.2", "Benign growth of skin, trunk"),
    ("Y03.3", "Benign growth of skin, limb"),
    ("Y03.4", "Skin tag"),
    ("Y03.5", "Wart, common"),
    ("Y03.6", "Sun-damaged patch of skin"),
    ("Y03.7", "Skin lesion of uncertain nature"),
    ("Y03.8", "Oil-gland cyst of skin"),
    ("Y03.9", "Foreign body in skin"),
    # Bones and joints
    ("Y10.1", "Pain in shoulder joint"),
    ("Y10.2", "Pain in knee joint"),
    ("Y10.3", "Pain in hip joint"),
    ("Y10.4", "Low back pain"),
    ("Y10.5", "Neck pain"),
    ("Y11.1", "Wear-and-tear arthritis, knee"),
    ("Y11.2", "Wear-and-tear arthritis, hip"),
    ("Y11.3", "Wear-and-tear arthritis, hand"),
    ("Y11.4", "Inflamed bursa of shoulder"),
    ("Y11.5", "Inflamed bursa of hip"),
    ("Y11.6", "Inflamed tendon of elbow"),
    ("Y11.7", "Trigger finger"),
    ("Y11.8", "Gout attack, big toe"),
    ("Y12.1", "Break of wrist bone, closed"),
    ("Y12.2", "Break of forearm bones, closed"),
    ("Y12.3", "Break of finger bone, closed"),
    ("Y12.4", "Break of collarbone, closed"),
    ("Y12.5", "Break of upper arm bone, closed"),
    ("Y13.1", "Break of ankle, closed"),
    ("Y13.2", "Break of toe bone, closed"),
    ("Y13.3", "Break of lower leg bone, closed"),
    ("Y13.4", "Break of foot bone, closed"),
    ("Y14.1", "Sprain of ankle"),
    ("Y14.2", "Sprain of wrist"),
    ("Y14.3", "Sprain of knee"),
    ("Y14.4", "Dislocation of finger"),
    ("Y14.5", "Dislocation of shoulder"),
    # Heart and lungs
    ("Y20.1", "High blood pressure, unspecified"),
    ("Y20.2", "Chest pain, unspecified"),
    ("Y20.3", "Irregular heartbeat"),
    ("Y20.4", "Fast heartbeat"),
    ("Y20.5", "Heart failure, unspecified"),
    ("Y20.6", "Fainting"),
    ("Y20.7", "Palpitations"),
    ("Y21.1", "Shortness of breath"),
    ("Y21.2", "Wheezing"),
    ("Y21.3", "Asthma, mild"),
    ("Y21.4", "Asthma, with flare-up"),
    ("Y21.5", "Long-term obstructive lung disease"),
    ("Y21.6", "Acute bronchitis, unspecified"),
    ("Y21.7", "Pneumonia, organism unspecified"),
    ("Y21.8", "Long-lasting cough"),
    ("Y22.1", "Snoring with pauses in breathing"),
    ("Y22.2", "Smoker, current"),
    # General and office tests
    ("Y30.1", "Fever, unspecified"),
    ("Y30.2", "Tiredness and lack of energy"),
    ("Y30.3", "Weight loss, unintended"),
    ("Y30.4", "Dizziness"),
    ("Y30.5", "Headache"),
    ("Y31.1", "Diabetes, type 2, without complication"),
    ("Y31.2", "Diabetes, poorly controlled"),
    ("Y31.3", "High blood sugar, not diabetic"),
    ("Y31.4", "High cholesterol"),
    ("Y31.5", "Underactive thyroid"),
    ("Y31.6", "Anaemia, unspecified"),
    ("Y32.1", "Urinary tract infection"),
    ("Y32.2", "Blood in urine"),
    ("Y32.3", "Sore throat, acute"),
    ("Y32.4", "Flu-like illness"),
    ("Y33.1", "Routine health check, adult"),
    ("Y33.2", "Check-up before surgery"),
    ("Y33.3", "Follow-up after treatment"),
    ("Y33.4", "Vaccination needed"),
    ("Y33.5", "Screening for diabetes"),
    # Eye, ear and nose
    ("Y40.1", "Earwax blocking the ear canal"),
    ("Y40.2", "Outer ear infection"),
    ("Y40.3", "Middle ear infection, acute"),
    ("Y40.4", "Hearing loss, unspecified"),
    ("Y40.5", "Ringing in the ears"),
    ("Y41.1", "Pink eye, infectious"),
    ("Y41.2", "Pink eye, allergic"),
    ("Y41.3", "Foreign body on the eye surface"),
    ("Y41.4", "Scratch of the eye surface"),
    ("Y41.5", "Dry eye"),
    ("Y41.6", "Stye of eyelid"),
    ("Y42.1", "Nosebleed"),
    ("Y42.2", "Sinus infection, acute"),
    ("Y42.3", "Hay fever"),
]


def code(text, description, diagnoses):
    return ("code", text, description, diagnoses.split())


def category(name, *children):
    return ("category", name, list(children))


# The procedure tree: categories hold either sub-categories or codes. Each code names the
# ICD-9-like codes it is linked to.
TREE = [
    category(
        "Skin and soft tissue",
        category(
            "Wound repair",
            code("X1001", "Repair of small skin wound, up to 2.5 cm", "Y01.1 Y01.2 Y01.3 Y01.4 Y01.5 Y01.6"),
            code("X1002", "Repair of medium skin wound, 2.6 to 7.5 cm", "Y01.1 Y01.3 Y01.4 Y01.5 Y01.6"),
            code("X1003", "Repair of large skin wound, over 7.5 cm", "Y01.1 Y01.4 Y01.5"),
            code("X1004", "Layered repair of wound of the face", "Y01.2 Y01.1 Y01.7"),
            code("X1005", "Closure of wound with skin glue", "Y01.1 Y01.2 Y01.3 Y01.4"),
            code("X1006", "Removal of stitches", "Y01.1 Y01.2 Y01.3 Y01.4 Y01.5 Y01.6 Y33.3"),
        ),
        category(
            "Lesion removal",
            code("X1007", "Shave removal of skin growth, small", "Y03.1 Y03.2 Y03.3 Y03.4 Y03.7"),
            code("X1008", "Shave removal of skin growth, large", "Y03.1 Y03.2 Y03.3 Y03.7"),
            code("X1009", "Cutting out of benign skin growth", "Y03.1 Y03.2 Y03.3 Y03.8 Y03.7"),
            code("X1010", "Freezing of skin growths, up to 14", "Y03.5 Y03.6 Y03.4 Y03.3"),
            code("X1011", "Removal of skin tags, up to 15", "Y03.4 Y03.2 Y03.3"),
            code("X1012", "Taking of a skin sample for the laboratory", "Y03.7 Y03.6 Y03.1 Y03.2 Y03.3"),
        ),
        category(
            "Incision & drainage",
            code("X1013", "Drainage of skin abscess, simple", "Y02.1 Y02.2 Y02.3 Y02.5"),
            code("X1014", "Drainage of skin abscess, complicated", "Y02.1 Y02.2 Y02.4 Y02.5 Y30.1"),
            code("X1015", "Drainage of infected cyst", "Y02.5 Y03.8 Y02.1"),
            code("X1016", "Removal of foreign body from skin", "Y03.9 Y01.3 Y01.6 Y01.7"),
            code("X1017", "Partial removal of a nail", "Y02.6 Y02.3 Y01.6"),
        ),
    ),
    category(
        "Bones and joints",
        category(
            "Joint injections",
            code("X1018", "Injection of a small joint", "Y11.3 Y11.7 Y11.8"),
            code("X1019", "Injection of a medium joint", "Y11.6 Y11.3 Y10.1 Y14.2"),
            code("X1020", "Injection of a large joint", "Y10.1 Y10.2 Y10.3 Y11.1 Y11.2 Y11.4 Y11.5"),
            code("X1021", "Injection of a tendon sheath", "Y11.6 Y11.7 Y10.1"),
            code("X1022", "Injection of a tender muscle point", "Y10.4 Y10.5 Y10.1"),
            code("X1023", "Drawing fluid from the knee joint", "Y10.2 Y11.1 Y11.8 Y14.3"),
        ),
        category(
            "Fracture care",
            category(
                "Upper limb",
                code("X1024", "Care of wrist fracture, no manipulation", "Y12.1 Y14.2 Y12.2"),
                code("X1025", "Care of forearm fracture, with manipulation", "Y12.2 Y12.1 Y01.4"),
                code("X1026", "Care of finger fracture", "Y12.3 Y14.4 Y01.3"),
                code("X1027", "Care of collarbone fracture", "Y12.4 Y10.1 Y12.5"),
                code("X1028", "Sling or splint for the arm", "Y12.1 Y12.2 Y12.5 Y14.2 Y14.5"),
                code("X1029", "Setting a dislocated finger", "Y14.4 Y12.3 Y01.3"),
            ),
            category(
                "Lower limb",
                code("X1030", "Care of ankle fracture, no manipulation", "Y13.1 Y14.1 Y13.3"),
                code("X1031", "Care of toe fracture", "Y13.2 Y01.6 Y13.4"),
                code("X1032", "Care of foot bone fracture", "Y13.4 Y13.2 Y14.1"),
                code("X1033", "Short leg cast", "Y13.1 Y13.3 Y13.4 Y14.1"),
                code("X1034", "Strapping of the ankle", "Y14.1 Y13.1 Y14.3"),
            ),
        ),
    ),
    category(
        "Heart and lungs",
        code("X1035", "Heart tracing, 12 leads, with report", "Y20.1 Y20.2 Y20.3 Y20.4 Y20.6 Y20.7 Y33.2"),
        code("X1036", "Breathing test, before and after inhaler", "Y21.1 Y21.2 Y21.3 Y21.5 Y21.8 Y22.2"),
        code("X1037", "Inhaled medicine given in the office", "Y21.2 Y21.3 Y21.4 Y21.5 Y21.6"),
        code("X1038", "Oxygen level by finger sensor", "Y21.1 Y21.4 Y21.5 Y21.7 Y20.5 Y22.1"),
        code("X1039", "Heart rhythm recording, 24 hours", "Y20.3 Y20.4 Y20.6 Y20.7 Y30.4 Y30.5"),
        code("X1040", "Peak flow measurement", "Y21.3 Y21.4 Y21.2 Y21.8"),
    ),
    category(
        "Office tests",
        code("X1041", "Blood sugar by finger stick", "Y31.1 Y31.2 Y31.3 Y33.5 Y30.4"),
        code("X1042", "Urine dip test", "Y32.1 Y32.2 Y31.1 Y33.1"),
        code("X1043", "Rapid throat swab test", "Y32.3 Y30.1 Y32.4"),
        code("X1044", "Drawing blood from a vein", "Y31.1 Y31.4 Y31.5 Y31.6 Y30.2 Y30.3 Y33.1 Y33.2"),
        code("X1045", "Rapid flu swab test", "Y32.4 Y30.1 Y21.6 Y32.3"),
        code("X1046", "Vaccine given by injection", "Y33.4 Y33.1 Y21.5"),
    ),
    category(
        "Eye, ear and nose",
        code("X1047", "Removal of earwax, one or both ears", "Y40.1 Y40.2 Y40.4 Y40.5"),
        code("X1048", "Hearing screen", "Y40.4 Y40.5 Y40.3 Y33.1"),
        code("X1049", "Removal of foreign body from the eye surface", "Y41.3 Y41.4 Y41.1 Y41.2 Y41.5 Y41.6"),
        code("X1050", "Packing of the nose for a nosebleed", "Y42.1 Y20.1 Y42.2 Y42.3"),
    ),
]

# E/M-like groups and their codes.
EM_GROUPS = [
    ("New patient visits", [
        ("E101", "New patient, brief visit"),
        ("E102", "New patient, short visit"),
        ("E103", "New patient, moderate visit"),
        ("E104", "New patient, long visit"),
        ("E105", "New patient, extended visit"),
    ]),
    ("Established patient visits", [
        ("E111", "Established patient, brief visit"),
        ("E112", "Established patient, short visit"),
        ("E113", "Established patient, moderate visit"),
        ("E114", "Established patient, long visit"),
        ("E115", "Established patient, extended visit"),
    ]),
    ("Hospital day visits", [
        ("E121", "Hospital visit, low effort"),
        ("E122", "Hospital visit, moderate effort"),
        ("E123", "Hospital visit, high effort"),
    ]),
    ("Consultations", [
        ("E131", "Consultation, brief"),
        ("E132", "Consultation, moderate"),
        ("E133", "Consultation, detailed"),
        ("E134", "Consultation, complex"),
    ]),
]

# Modifier groups: (code text, description) of the group, then its modifiers.
MODIFIER_GROUPS = [
    (("General", "General modifiers"), [
        ("25", "Separate significant service, same day"),
        ("26", "Professional part only"),
        ("59", "Distinct procedure, separate site or session"),
        ("76", "Repeated by the same physician"),
    ]),
    (("Side", "Side of the body"), [
        ("LT", "Left side"),
        ("RT", "Right side"),
        ("50", "Both sides, same session"),
    ]),
]

CPT_FAVORITES = ["X1001", "X1013", "X1020", "X1035", "X1041", "X1047"]
ICD_FAVORITES = ["Y01.3", "Y10.4", "Y20.1", "Y21.6", "Y31.1", "Y32.1", "Y33.1", "Y40.1"]


def escape(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def row(id_, p, n, t, s1, s2):
    if len(s1) > 100 or len(s2) > 255:
        raise ValueError("text too long in row %d" % id_)
    return (id_, p, n, t, s1, s2)


def write(folder, name, what, rows):
    ids = [r[0] for r in rows]
    if len(set(ids)) != len(ids):
        raise ValueError("duplicate id in " + name)
    lines = ['<?xml version="1.0" encoding="UTF-8"?>',
             "<!-- Pellix sample code set: %s. Made-up codes for trying the program;"
             " not a published code set. Written by res/tools/make_samples.py. -->" % what,
             "<es>"]
    for id_, p, n, t, s1, s2 in rows:
        lines.append('\t<e id="%d" p="%d" n="%d" t="%d" s1="%s" s2="%s"/>' % (id_, p, n, t, escape(s1), escape(s2)))
    lines.append("</es>")
    with open(os.path.join(folder, name), "w", encoding="utf-8", newline="\n") as out:
        out.write("\n".join(lines) + "\n")
    print("%s: %d rows" % (name, len(rows)))


def codes_in(node):
    if node[0] == "code":
        return [node]
    return [c for child in node[2] for c in codes_in(child)]


def master_rows():
    rows = {}
    icd_texts = {text for text, _ in ICD9}
    next_id = [2]

    def take():
        id_ = next_id[0]
        next_id[0] += 1
        return id_

    pending_xrefs = []  # (xref id, ICD-9 code text), resolved once the ICD-9 ids are known

    def place(siblings):
        # Lays out one chain of sibling categories; returns nothing, fills rows.
        previous = None
        for node in siblings:
            name, children = node[1], node[2]
            own = take()
            if previous is not None:
                rows[previous] = rows[previous][:2] + (own,) + rows[previous][3:]
            codes = codes_in(node)
            label = codes[0][1] if len(codes) == 1 else "%s-%s" % (codes[0][1], codes[-1][1])
            rows[own] = row(own, -1, -1, 1, label, name)
            if children[0][0] == "category":
                place(children)
            else:
                # The browser lists a category's codes in the order of the code map's 193 buckets
                # (id modulo 193): a block of codes that crossed a multiple of 193 would show its
                # later codes first, so such a block starts at that multiple instead.
                size = sum(1 + len(c[3]) for c in children)
                first, last = next_id[0], next_id[0] + size - 1
                if first // BUCKETS != last // BUCKETS:
                    next_id[0] = last // BUCKETS * BUCKETS
                for _, text, description, diagnoses in children:
                    if not 3 <= len(diagnoses) <= 8 or len(set(diagnoses)) != len(diagnoses):
                        raise ValueError("code %s needs 3 to 8 distinct diagnoses" % text)
                    code_id = take()
                    for diagnosis in diagnoses:
                        if diagnosis not in icd_texts:
                            raise ValueError("unknown diagnosis " + diagnosis)
                        pending_xrefs.append((take(), diagnosis))
                    rows[code_id] = row(code_id, -1, next_id[0] - 1, 2, text, description)
            previous = own

    place(TREE)
    head_previous = next_id[0]
    icd_ids = {}
    for text, description in ICD9:
        id_ = take()
        icd_ids[text] = id_
        rows[id_] = row(id_, -1, -1, 2, text, description)
    for xref_id, diagnosis in pending_xrefs:
        rows[xref_id] = row(xref_id, -1, -1, 3, str(icd_ids[diagnosis]), "")
    rows[1] = row(1, head_previous, -1, 0, "HEAD", "Pellix sample code set (made up)")
    return [rows[k] for k in sorted(rows)]


def grouped_rows(groups):
    rows = []
    id_ = 2
    for index, ((text, description), members) in enumerate(groups):
        group_id = id_
        next_group = group_id + 1 + len(members) if index + 1 < len(groups) else 0
        rows.append(row(group_id, -1, next_group, 1, text, description))
        for position, (member_text, member_description) in enumerate(members):
            member_id = group_id + 1 + position
            rows.append(row(member_id, -1, member_id + 1 if position + 1 < len(members) else 0, 2,
                            member_text, member_description))
        id_ = group_id + 1 + len(members)
    return rows


def favorite_rows(texts, known):
    # Stored as -id, the favourites list in the order of the map's buckets, where -N comes before -2:
    # numbering them backwards shows them in the order given here. They start at 2: -1 is a charge's
    # empty slot.
    count = len(texts)
    return sorted(row(count + 1 - i, -1, -1, 2, text, known[text]) for i, text in enumerate(texts))


def main():
    folder = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                                                  "samples")
    os.makedirs(folder, exist_ok=True)
    cpt = {c[1]: c[2] for node in TREE for c in codes_in(node)}
    icd = dict(ICD9)
    write(folder, "master-drilldown.xml", "Master Drilldown (categories, procedure codes, diagnoses)", master_rows())
    write(folder, "em-codes.xml", "E/M codes", grouped_rows([((name, ""), members) for name, members in EM_GROUPS]))
    write(folder, "modifiers.xml", "modifiers", grouped_rows(MODIFIER_GROUPS))
    write(folder, "cpt-favorites.xml", "CPT favorites", favorite_rows(CPT_FAVORITES, cpt))
    write(folder, "icd9-favorites.xml", "ICD-9 favorites", favorite_rows(ICD_FAVORITES, icd))


if __name__ == "__main__":
    main()
