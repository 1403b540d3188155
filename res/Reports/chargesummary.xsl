<?xml version="1.0" encoding="UTF-8"?>
<!-- Charge history: per patient a heading with the patient and the visit, then a table of the charges. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
    <xsl:output method="html" encoding="UTF-8"/>

    <xsl:template match="/patients">
        <html>
            <head><title>Charge History</title></head>
            <body>
                <img src="logo"/>
                <h2>Charge History</h2>
                <p><xsl:value-of select="count(patient)"/> patient(s), <xsl:value-of select="count(patient/visits/visit/charges/charge)"/> charge(s)</p>
                <xsl:apply-templates select="patient"/>
            </body>
        </html>
    </xsl:template>

    <xsl:template match="patient">
        <hr/>
        <h3><xsl:value-of select="@lastname"/>, <xsl:value-of select="@firstname"/></h3>
        <p>
            Account <b><xsl:value-of select="@account"/></b>,
            born <b><xsl:value-of select="@dob"/></b>,
            <xsl:choose><xsl:when test="@gender = '1'">Male</xsl:when><xsl:otherwise>Female</xsl:otherwise></xsl:choose>.
            Phone: <xsl:value-of select="@phone"/>.
            <br/>Allergies: <xsl:value-of select="@allergies"/>
            <br/>Medical history: <xsl:value-of select="@pmsh"/>
            <br/>Doctor: <xsl:value-of select="@doctor"/>; charging physician: <xsl:value-of select="@charging_physician"/>
            <br/><font size="-1" color="#606060">Patient <xsl:value-of select="@patient_id"/>, primary care physician <xsl:value-of select="@pcpid"/>,
                unique visit <xsl:value-of select="@unique_visit_id"/>, checked <xsl:choose><xsl:when test="@checked = '1'">yes</xsl:when><xsl:otherwise>no</xsl:otherwise></xsl:choose></font>
        </p>
        <xsl:apply-templates select="visits/visit"/>
    </xsl:template>

    <xsl:template match="visit">
        <p>
            <b>Visit</b>: <xsl:value-of select="@type"/>, <xsl:value-of select="@complaint"/>
            <br/>Location <xsl:value-of select="@location"/>, room <xsl:value-of select="@room"/>;
            admitted <xsl:value-of select="@doa"/>, discharged <xsl:value-of select="@dischargedate"/>
            <br/>Referring: <xsl:value-of select="@referring"/>; assistant: <xsl:value-of select="@assistant"/>; primary care: <xsl:value-of select="@pcp"/>
            <br/>Medication: <xsl:value-of select="@medication"/>
            <br/>Notes: <xsl:value-of select="@notes"/>
            <br/><font size="-1" color="#606060">Visit of patient <xsl:value-of select="@visit_patient_id"/></font>
        </p>
        <xsl:choose>
            <xsl:when test="charges/charge">
                <table border="1" cellspacing="0" cellpadding="3" width="100%">
                    <tr bgcolor="#e8eef6"><th>Date</th><th>Procedure</th><th>Diagnoses</th><th>Attending</th></tr>
                    <xsl:for-each select="charges/charge">
                        <tr>
                            <td><xsl:value-of select="@procdate"/></td>
                            <td>
                                <b><xsl:value-of select="@cpt_desc1"/></b><xsl:text> </xsl:text><xsl:value-of select="@cpt_desc2"/>
                                <xsl:if test="@mod_desc1"><br/>Modifier <b><xsl:value-of select="@mod_desc1"/></b><xsl:text> </xsl:text><xsl:value-of select="@mod_desc2"/></xsl:if>
                            </td>
                            <td>
                                <xsl:for-each select="@icd1_desc1|@icd2_desc1|@icd3_desc1|@icd4_desc1">
                                    <xsl:variable name="slot" select="substring(name(), 4, 1)"/>
                                    <xsl:if test="position() &gt; 1"><br/></xsl:if>
                                    <b><xsl:value-of select="."/></b><xsl:text> </xsl:text><xsl:value-of select="../@*[name() = concat('icd', $slot, '_desc2')]"/>
                                </xsl:for-each>
                            </td>
                            <td>
                                <xsl:value-of select="@attending"/>
                                <br/>Responsibility: <xsl:value-of select="@responsibility"/>
                                <br/><font size="-1" color="#606060">Charge <xsl:value-of select="@charge_id"/>, procedure <xsl:value-of select="@cpt_id"/>, modifier <xsl:value-of select="@mod_id"/><xsl:for-each select="@icd1_id|@icd2_id|@icd3_id|@icd4_id">, diagnosis <xsl:value-of select="."/></xsl:for-each>, patient <xsl:value-of select="@patient_id"/>, visit <xsl:value-of select="@visit_id"/></font>
                            </td>
                        </tr>
                    </xsl:for-each>
                </table>
            </xsl:when>
            <xsl:otherwise><p>No charges.</p></xsl:otherwise>
        </xsl:choose>
    </xsl:template>
</xsl:stylesheet>
