<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>TWindowTexts</name>
    <message numerus="yes">
        <source>%n of the target files already exist in
%1
Their data will be lost. Replace them?</source>
        <translation>
            <numerusform>%n of the target files already exists in
%1
Its data will be lost. Replace it?</numerusform>
            <numerusform>%n of the target files already exist in
%1
Their data will be lost. Replace them?</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 fields with blanks after their digits, read as zeros</source>
        <translation>
            <numerusform>%1 field with blanks after its digits, read as zeros</numerusform>
            <numerusform>%1 fields with blanks after their digits, read as zeros</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrix::TBatchSummaryWindow</name>
    <message numerus="yes">
        <source>converted: %1 stations</source>
        <translation>
            <numerusform>converted: %1 station</numerusform>
            <numerusform>converted: %1 stations</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 rows</source>
        <translation>
            <numerusform>, %1 row</numerusform>
            <numerusform>, %1 rows</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrix::TCruiseMap</name>
    <message numerus="yes">
        <source>%n stations far from the others</source>
        <translation>
            <numerusform>%n station far from the others</numerusform>
            <numerusform>%n stations far from the others</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>sondrix::TDataView</name>
    <message numerus="yes">
        <source>Layout %1, %n stations</source>
        <translation>
            <numerusform>Layout %1, %n station</numerusform>
            <numerusform>Layout %1, %n stations</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 rows</source>
        <translation>
            <numerusform>, %1 row</numerusform>
            <numerusform>, %1 rows</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 problems</source>
        <translation>
            <numerusform>, %1 problem</numerusform>
            <numerusform>, %1 problems</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (the first %1 listed)</source>
        <translation>
            <numerusform> (the first %1 listed)</numerusform>
            <numerusform> (the first %1 listed)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>, %1 notices</source>
        <translation>
            <numerusform>, %1 notice</numerusform>
            <numerusform>, %1 notices</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>P&amp;roblems (%1, %2 notices)</source>
        <translation>
            <numerusform>P&amp;roblems (%1, %2 notice)</numerusform>
            <numerusform>P&amp;roblems (%1, %2 notices)</numerusform>
        </translation>
    </message>
</context>
</TS>
