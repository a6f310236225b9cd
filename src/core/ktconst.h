// Constants shared by every window: the object-type codes (which double as image
// indices of the frame window's image list) with their names, and the page an editor
// opens on.
#pragma once

// The object-type code of a kind of database object.
using TObjType = int;

constexpr TObjType otDatabase = 1;
constexpr TObjType otUser = 2;            // login role
constexpr TObjType otOwnUser = 3;         // the connected user itself
constexpr TObjType otSchema = 4;
constexpr TObjType otTable = 45;
constexpr TObjType otIndex = 46;
constexpr TObjType otView = 47;
constexpr TObjType otJavaSource = 48;
constexpr TObjType otJavaClass = 49;
constexpr TObjType otJavaResource = 50;
constexpr TObjType otProcedure = 51;
constexpr TObjType otFunction = 52;
constexpr TObjType otPackage = 53;
constexpr TObjType otPackageBody = 54;
constexpr TObjType otType = 55;
constexpr TObjType otTypeBody = 56;
constexpr TObjType otTrigger = 57;
constexpr TObjType otSequence = 58;
constexpr TObjType otCluster = 59;
constexpr TObjType otSynonym = 60;
constexpr TObjType otMView = 61;
constexpr TObjType otMViewLog = 62;
constexpr TObjType otRefreshGroup = 63;
constexpr TObjType otDBLink = 64;
constexpr TObjType otLibrary = 65;
constexpr TObjType otConstraint = 66;
constexpr TObjType otProfile = 67;
constexpr TObjType otRole = 68;           // group role
constexpr TObjType otTablespace = 69;
constexpr TObjType otRollbackSegment = 70;
constexpr TObjType otDirectory = 72;
constexpr TObjType otTablePartition = 73;
constexpr TObjType otIndexPartition = 74;
constexpr TObjType otLoginSchema = 126;   // the schema of the logged-on user
constexpr TObjType otRule = 127;
constexpr TObjType otAggregate = 128;
constexpr TObjType otPolicy = 129;
constexpr TObjType otUnknown = 255;       // a name the code table does not know

class QString;

// The code of an object-kind name ("MATERIALIZED VIEW", compared without regard to case),
// otUnknown for a name the table does not hold; and the name of a code, empty for a code
// without one.
TObjType ObjTypeFromName(const QString &name);
QString GetObjTypeName(TObjType code);

// The page an object editor opens on; the numbers are stored in the settings.
enum TOpenMode { omDefine = 0, omSource = 1, omData = 2, omCross = 3, omGrant = 4 };
